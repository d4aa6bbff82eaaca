// ErrorBox: the application's error display on screen. A modal box over
// the window that is shown: the caption, a stop sign, the text (drawn as
// it is: no "&" marks, no symbols; wrapped when long) and one OK button,
// which has the focus. OK, Enter, Escape or the close button end it.

#ifndef WIDGETS_FLTK_ERROR_BOX_H_
#define WIDGETS_FLTK_ERROR_BOX_H_

#include <FL/Fl_Double_Window.H>

#include <string>

#include "widgets/fltk/push_button.h"

namespace widgets {

class ErrorBox : public Fl_Double_Window {
 public:
  // `text` holds the program's bytes.
  ErrorBox(const std::string& caption, const std::string& text);

  // The text as shown (display text).
  const std::string& shown_text() const { return shown_; }
  PushButton& ok() { return *ok_; }

 private:
  static void Close(Fl_Widget* widget, void*);

  std::string caption_;
  std::string shown_;
  PushButton* ok_;
};

}  // namespace widgets

#endif  // WIDGETS_FLTK_ERROR_BOX_H_
