// PushButton: a button that also clicks on Enter or Space while it has the
// focus, as dialog buttons do: once per press, however long the key is
// held.

#ifndef WIDGETS_FLTK_PUSH_BUTTON_H_
#define WIDGETS_FLTK_PUSH_BUTTON_H_

#include <FL/Fl_Button.H>

namespace widgets {

class PushButton : public Fl_Button {
 public:
  PushButton(int x, int y, int w, int h, const char* label);
  int handle(int event) override;
};

}  // namespace widgets

#endif  // WIDGETS_FLTK_PUSH_BUTTON_H_
