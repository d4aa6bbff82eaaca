// FltkForm: a form's window and its controls, drawn with FLTK. The window
// has a fixed client area and closes only through its close button (or
// the window manager's close), not through Escape; a Return that no control
// takes (one with Ctrl, Shift or Alt) does nothing. Buttons are kept above
// the other controls, so one that lies over the log box is drawn over it.

#ifndef WIDGETS_FLTK_FLTK_FORM_H_
#define WIDGETS_FLTK_FLTK_FORM_H_

#include <FL/Fl_Double_Window.H>

#include <memory>
#include <string>
#include <vector>

#include "widgets/fltk/log_box.h"
#include "widgets/fltk/push_button.h"
#include "widgets/widgets.h"

namespace widgets {

class FltkToolkit;

class FltkForm : public FormPeer {
 public:
  FltkForm(FltkToolkit& toolkit, Bounds bounds, const std::string& caption);
  ~FltkForm() override;

  std::unique_ptr<TLabel> AddLabel(Bounds bounds,
                                   const std::string& caption) override;
  std::unique_ptr<TMemo> AddMemo(Bounds bounds) override;
  std::unique_ptr<TButton> AddButton(Bounds bounds,
                                     const std::string& caption) override;

  Fl_Double_Window& window() { return *window_; }
  // Gives the focus to the first control in tab order that takes it: a
  // shown button, else the log box.
  void FocusFirst();

 private:
  // Puts a new control below every button.
  void AddBelowButtons(Fl_Widget* widget);

  FltkToolkit& toolkit_;
  std::string caption_;
  std::unique_ptr<Fl_Double_Window> window_;
  int controls_below_buttons_ = 0;
  std::vector<PushButton*> buttons_;
  std::vector<LogBox*> memos_;
};

}  // namespace widgets

#endif  // WIDGETS_FLTK_FLTK_FORM_H_
