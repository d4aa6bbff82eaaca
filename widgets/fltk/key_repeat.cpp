#include "widgets/fltk/key_repeat.h"

#include <FL/Fl.H>
#include <FL/x.H>

namespace widgets {
namespace {

bool repeating = false;
// The last release the server made; a press with its key and its time
// stamp is the repeat that follows it.
unsigned int released_key = 0;
Time released_at = 0;

bool RepeatFollows(const XKeyEvent& release) {
  if (!XPending(fl_display)) return false;
  XEvent next;
  XPeekEvent(fl_display, &next);
  return next.type == KeyPress && next.xkey.keycode == release.keycode &&
         next.xkey.time == release.time;
}

// Sees every event before FLTK does and lets FLTK handle it as usual.
int Watch(void* event, void*) {
  const XEvent& x = *static_cast<XEvent*>(event);
  if (x.type == KeyRelease) {
    // FLTK takes a release with its repeat right behind it in the queue
    // as the press alone, which is the event the widgets get next.
    repeating = !x.xkey.send_event && RepeatFollows(x.xkey);
    if (!x.xkey.send_event) {
      released_key = x.xkey.keycode;
      released_at = x.xkey.time;
    }
  } else if (x.type == KeyPress) {
    repeating = !x.xkey.send_event && x.xkey.keycode == released_key &&
                x.xkey.time == released_at;
  } else {
    repeating = false;
  }
  return 0;
}

}  // namespace

void WatchKeyRepeats() { Fl::add_system_handler(Watch, nullptr); }

bool KeyPressRepeats() { return repeating; }

}  // namespace widgets
