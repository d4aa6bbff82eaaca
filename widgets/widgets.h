// The widget layer: an application object, a form and three controls, as
// the program's window needs them. Widgets keep their own state; a Toolkit
// back end makes them and shows them: FltkToolkit draws a real window,
// HeadlessToolkit draws nothing and serves programs without a display.
//
// Event handlers run through TApplication::Dispatch: an error that leaves a
// handler goes to the application's error display, and the program goes on.
// Clicks and keys that reach a form while one of its handlers runs (a run,
// above all) are dropped when it returns: a click on "Start" during a run
// starts no further run, and keys typed meanwhile go nowhere.

#ifndef WIDGETS_WIDGETS_H_
#define WIDGETS_WIDGETS_H_

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace widgets {

// Left and top relative to the form's client area (the form's own: on the
// screen); sizes in pixels.
struct Bounds {
  int left;
  int top;
  int width;
  int height;
};

class TLabel {
 public:
  virtual ~TLabel() = default;
  // "&" marks the next character as the shortcut and is not shown; "&&"
  // shows one "&". The caption itself keeps every byte.
  virtual const std::string& caption() const = 0;
  virtual void set_caption(const std::string& caption) = 0;
  // Grows with the caption, up to as far from the form's right edge as it
  // lies from the left one; a longer caption shows its end there.
  virtual Bounds bounds() const = 0;
};

class TButton {
 public:
  virtual ~TButton() = default;
  virtual const std::string& caption() const = 0;
  virtual bool visible() const = 0;
  virtual void set_visible(bool visible) = 0;
  virtual Bounds bounds() const = 0;
  // Calls OnClick, whether the button is visible or not.
  void Click() {
    if (OnClick) OnClick();
  }
  std::function<void()> OnClick;
};

class TMemo {
 public:
  virtual ~TMemo() = default;
  // Adds a line below the last one, on a line of its own even after text
  // the user typed without a line break. CR LF inside `line` breaks it.
  virtual void Append(std::string_view line) = 0;
  // Removes everything, text the user typed included.
  virtual void Clear() = 0;
  // The content, every line followed by "\n".
  virtual std::string Text() const = 0;
  virtual Bounds bounds() const = 0;
  std::function<void()> OnDblClick;
};

// The window of one form, hidden until the toolkit runs it.
class FormPeer {
 public:
  virtual ~FormPeer() = default;
  virtual std::unique_ptr<TLabel> AddLabel(Bounds bounds,
                                           const std::string& caption) = 0;
  virtual std::unique_ptr<TMemo> AddMemo(Bounds bounds) = 0;
  virtual std::unique_ptr<TButton> AddButton(Bounds bounds,
                                             const std::string& caption) = 0;
};

class TApplication;

class Toolkit {
 public:
  virtual ~Toolkit() = default;
  // A hidden window with a fixed client area at `bounds` (on the screen).
  virtual std::unique_ptr<FormPeer> NewForm(Bounds bounds,
                                            const std::string& caption) = 0;
  // Shows the form and handles its events until Quit or until the window
  // is closed. The first activation dispatches `activate` before any other
  // event is handled.
  virtual void Run(TApplication& application, FormPeer& form,
                   const std::function<void()>& activate) = 0;
  // Ends Run once the current event has been handled.
  virtual void Quit() = 0;
  // A modal error box with one OK button.
  virtual void ShowError(const std::string& caption,
                         const std::string& text) = 0;
  // While a handler runs (a run waiting for a lock, say): draws again what
  // was uncovered or changed meanwhile, and closes the window when the
  // user asked for that meanwhile; handles nothing else. Returns whether
  // the window is closed: Run then ends once the handler has returned.
  virtual bool DrawWhileBusy() { return false; }
};

class TForm {
 public:
  TForm(Toolkit& toolkit, Bounds bounds, const std::string& caption)
      : peer_(toolkit.NewForm(bounds, caption)) {}
  virtual ~TForm() = default;

  FormPeer& peer() { return *peer_; }

  std::function<void()> OnCreate;
  std::function<void()> OnActivate;

 protected:
  TLabel* AddLabel(Bounds bounds, const std::string& caption);
  TMemo* AddMemo(Bounds bounds);
  TButton* AddButton(Bounds bounds, const std::string& caption);

 private:
  std::unique_ptr<FormPeer> peer_;
  std::vector<std::unique_ptr<TLabel>> labels_;
  std::vector<std::unique_ptr<TMemo>> memos_;
  std::vector<std::unique_ptr<TButton>> buttons_;
};

class TApplication {
 public:
  explicit TApplication(Toolkit& toolkit) : toolkit_(toolkit) {}

  void set_title(const std::string& title) { title_ = title; }
  Toolkit& toolkit() { return toolkit_; }

  // Makes the main form, hidden, and dispatches its OnCreate.
  template <typename Form, typename... Args>
  Form* CreateForm(Args&&... args) {
    auto form = std::make_unique<Form>(*this, std::forward<Args>(args)...);
    Form* result = form.get();
    main_form_ = std::move(form);
    if (main_form_->OnCreate) Dispatch(main_form_->OnCreate);
    return result;
  }

  // Runs the message loop until Terminate or until the window is closed.
  void Run();
  // Asks the loop to end once the current handler has returned.
  void Terminate();

  // Runs an event handler; an error that leaves it is shown.
  void Dispatch(const std::function<void()>& handler);
  // The error display: the message with a period, in a box titled with
  // the application's title.
  void ShowException(const std::exception& error);

 private:
  Toolkit& toolkit_;
  std::string title_;
  std::unique_ptr<TForm> main_form_;
  bool terminated_ = false;
};

// The text the error box shows: the message, and a period after it unless
// it is empty or its last byte is 0x2E or below.
std::string ErrorBoxText(std::string_view message);

}  // namespace widgets

#endif  // WIDGETS_WIDGETS_H_
