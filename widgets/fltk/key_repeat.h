// Key repeat: whether the key press being handled is the X server
// repeating a key that is held down. X reports such a repeat as a release
// and a press of the same key with the same time stamp, and FLTK hands
// both to the widgets as one more press. A key stays held in the server
// until the server itself sees it go up: a release sent as a synthetic
// event (as automation tools do once the focus has moved to another
// window) does not end the repeats.

#ifndef WIDGETS_FLTK_KEY_REPEAT_H_
#define WIDGETS_FLTK_KEY_REPEAT_H_

namespace widgets {

// Watches the key events of the display FLTK has open; once is enough.
void WatchKeyRepeats();

// During FL_KEYBOARD: true when the press is a repeat of a held key, false
// for a fresh press and for an event that did not come from the display.
bool KeyPressRepeats();

}  // namespace widgets

#endif  // WIDGETS_FLTK_KEY_REPEAT_H_
