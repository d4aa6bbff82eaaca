#include "widgets/fltk/push_button.h"

#include <FL/Fl.H>

#include "widgets/fltk/key_repeat.h"
#include "widgets/fltk/look.h"

namespace widgets {

PushButton::PushButton(int x, int y, int w, int h, const char* label)
    : Fl_Button(x, y, w, h, label) {
  labelfont(kFace);
  labelsize(kFaceSize);
  labelcolor(kWindowText);
}

int PushButton::handle(int event) {
  if (event == FL_KEYBOARD && Fl::focus() == this &&
      !Fl::event_state(FL_SHIFT | FL_CTRL | FL_ALT | FL_META)) {
    int key = Fl::event_key();
    if (key == FL_Enter || key == FL_KP_Enter || key == ' ') {
      // A held key clicks once: its repeats would click again and again,
      // one run after the other, as long as the server holds it.
      if (!KeyPressRepeats()) do_callback();
      return 1;
    }
  }
  return Fl_Button::handle(event);
}

}  // namespace widgets
