/*
 * Puts a form on screen by pairing each FLTK widget with a small object that the caller holds. The
 * window owns the widgets and the caller's objects keep plain pointers to them, so those for
 * buttons and memos must be destroyed before the form: their destructors still reach into the
 * widget to unhook it. User actions travel the other way, from the widget's callback through the
 * toolkit's Dispatch to Click or OnDblClick; Dispatch drops them while no application runs.
 */
#include "widgets/fltk/fltk_form.h"

#include <FL/Fl.H>

#include "widgets/fltk/caption_label.h"
#include "widgets/fltk/fltk_toolkit.h"
#include "widgets/fltk/look.h"

namespace widgets {
namespace {

Bounds BoundsOf(const Fl_Widget& widget) {
  return {widget.x(), widget.y(), widget.w(), widget.h()};
}

class FltkLabel : public TLabel {
 public:
  explicit FltkLabel(CaptionLabel* view) : view_(view) {}
  const std::string& caption() const override { return view_->caption(); }
  void set_caption(const std::string& caption) override {
    view_->SetCaption(caption);
  }
  Bounds bounds() const override { return BoundsOf(*view_); }

 private:
  CaptionLabel* view_;  // owned by the window
};

class FltkButton : public TButton {
 public:
  FltkButton(FltkToolkit& toolkit, PushButton* view, const std::string& caption)
      : toolkit_(toolkit), view_(view), caption_(caption) {
    view_->copy_label(caption_.c_str());
    view_->callback(Clicked, this);
  }
  // The widget can live on after this object, and its callback holds a pointer to it.
  ~FltkButton() override { view_->callback(nullptr, nullptr); }
  const std::string& caption() const override { return caption_; }
  bool visible() const override { return view_->visible() != 0; }
  void set_visible(bool visible) override {
    if (visible)
      view_->show();
    else
      view_->hide();
  }
  Bounds bounds() const override { return BoundsOf(*view_); }

 private:
  static void Clicked(Fl_Widget*, void* self) {
    auto* button = static_cast<FltkButton*>(self);
    button->toolkit_.Dispatch([button] { button->Click(); });
  }

  FltkToolkit& toolkit_;
  PushButton* view_;  // owned by the window
  std::string caption_;
};

class FltkMemo : public TMemo {
 public:
  FltkMemo(FltkToolkit& toolkit, LogBox* view) : view_(view) {
    view_->on_double_click = [this, &toolkit] {
      toolkit.Dispatch([this] {
        // Looked up at each double click, so the handler can be set or changed after the memo is
        // made.
        if (OnDblClick) OnDblClick();
      });
    };
  }
  ~FltkMemo() override { view_->on_double_click = nullptr; }
  void Append(std::string_view line) override { view_->AppendLine(line); }
  void Clear() override { view_->ClearText(); }
  std::string Text() const override { return view_->Text(); }
  Bounds bounds() const override { return BoundsOf(*view_); }

 private:
  LogBox* view_;  // owned by the window
};

// A main window is no dialog: Escape does not close it.
void CloseUnlessEscape(Fl_Widget* window, void*) {
  if (Fl::event() == FL_SHORTCUT && Fl::event_key() == FL_Escape) return;
  // Hiding is enough to end the toolkit's Run, whose loop goes on only while the window is shown.
  window->hide();
}

// A Return that no control took (one with Ctrl, Shift or Alt held) does
// nothing. FLTK's groups would move the focus to the next control.
class FormWindow : public Fl_Double_Window {
 public:
  using Fl_Double_Window::Fl_Double_Window;
  int handle(int event) override {
    if (event == FL_SHORTCUT &&
        (Fl::event_key() == FL_Enter || Fl::event_key() == FL_KP_Enter))
      return 1;
    return Fl_Double_Window::handle(event);
  }
};

}  // namespace

FltkForm::FltkForm(FltkToolkit& toolkit, Bounds bounds,
                   const std::string& caption)
    : toolkit_(toolkit),
      caption_(caption),
      window_(std::make_unique<FormWindow>(bounds.left, bounds.top,
                                           bounds.width, bounds.height)) {
  // Closes the group that the window's constructor opened, so that widgets made later join the
  // window only through insert or add.
  window_->end();
  // FLTK keeps this pointer. caption_ is declared before window_, so it is destroyed after it.
  window_->label(caption_.c_str());
  window_->xclass(caption_.c_str());
  window_->size_range(bounds.width, bounds.height, bounds.width, bounds.height);
  window_->color(FL_BACKGROUND_COLOR);
  window_->callback(CloseUnlessEscape);
}

FltkForm::~FltkForm() = default;

void FltkForm::AddBelowButtons(Fl_Widget* widget) {
  // Children are drawn in order, and the count is the index of the first button. Adding a button,
  // a label and a memo gives first button, then label, button, then label, memo, button.
  window_->insert(*widget, controls_below_buttons_++);
}

std::unique_ptr<TLabel> FltkForm::AddLabel(Bounds bounds,
                                           const std::string& caption) {
  // As far from the window's right edge as from its left one.
  auto* view = new CaptionLabel(bounds.left, bounds.top,
                                window_->w() - 2 * bounds.left, caption);
  AddBelowButtons(view);
  return std::make_unique<FltkLabel>(view);
}

std::unique_ptr<TMemo> FltkForm::AddMemo(Bounds bounds) {
  auto* view = new LogBox(bounds.left, bounds.top, bounds.width, bounds.height);
  AddBelowButtons(view);
  memos_.push_back(view);
  return std::make_unique<FltkMemo>(toolkit_, view);
}

std::unique_ptr<TButton> FltkForm::AddButton(Bounds bounds,
                                             const std::string& caption) {
  // Made without a label, since FltkButton sets it.
  auto* view = new PushButton(bounds.left, bounds.top, bounds.width,
                              bounds.height, nullptr);
  window_->add(view);
  buttons_.push_back(view);
  return std::make_unique<FltkButton>(toolkit_, view, caption);
}

void FltkForm::FocusFirst() {
  // Goes in the order the buttons were added. take_focus can refuse, and then the next one is
  // tried; memos get their turn only when no button accepts.
  for (PushButton* button : buttons_)
    if (button->visible() && button->take_focus()) return;
  for (LogBox* memo : memos_)
    if (memo->take_focus()) return;
}

}  // namespace widgets
