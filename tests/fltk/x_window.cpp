#include "tests/fltk/x_window.h"

#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>
#include <FL/x.H>
#include <X11/Xutil.h>

#include "platform/fltk/look.h"
#include "platform/fltk/text_rows.h"

namespace testing_support {

SizeLimits WindowSizeLimits(Fl_Window& window) {
  XSizeHints hints{};
  long supplied = 0;
  XGetWMNormalHints(fl_display, fl_xid(&window), &hints, &supplied);
  return {(hints.flags & PMinSize) && (hints.flags & PMaxSize), hints.min_width,
          hints.min_height, hints.max_width, hints.max_height};
}

long WindowCardinal(Fl_Window& window, const char* property, int index) {
  Atom atom = XInternAtom(fl_display, property, False);
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  long value = -1;
  if (XGetWindowProperty(fl_display, fl_xid(&window), atom, 0, index + 1, False,
                         AnyPropertyType, &type, &format, &count, &after,
                         &data) == Success &&
      data != nullptr && format == 32 && static_cast<int>(count) > index)
    value = reinterpret_cast<long*>(data)[index];
  if (data) XFree(data);
  return value;
}

unsigned long XWindowOf(Fl_Window& window) { return fl_xid(&window); }

unsigned long OwnerOf(Fl_Window& window) {
  Window owner = 0;
  if (!XGetTransientForHint(fl_display, fl_xid(&window), &owner)) return 0;
  return owner;
}

int ControlTextWidth(const std::string& text) {
  fl_font(platform::kFace, platform::kFaceSize);
  return platform::TextWidth(text);
}

}  // namespace testing_support
