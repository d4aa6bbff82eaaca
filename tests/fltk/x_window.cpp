#include "tests/fltk/x_window.h"

#include <FL/Fl.H>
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

const int kNorthWestGravity = NorthWestGravity;
const int kStaticGravity = StaticGravity;

Placement WindowPlacement(Fl_Window& window) {
  XSizeHints hints{};
  long supplied = 0;
  XGetWMNormalHints(fl_display, fl_xid(&window), &hints, &supplied);
  return {(hints.flags & USPosition) != 0, hints.x, hints.y,
          (hints.flags & PWinGravity) ? hints.win_gravity : -1};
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

std::string WindowAtom(Fl_Window& window, const char* property) {
  Atom value = static_cast<Atom>(WindowCardinal(window, property, 0));
  if (value == static_cast<Atom>(-1)) return "";
  char* name = XGetAtomName(fl_display, value);
  std::string result = name ? name : "";
  if (name) XFree(name);
  return result;
}

unsigned long XWindowOf(Fl_Window& window) { return fl_xid(&window); }

unsigned long OwnerOf(Fl_Window& window) {
  Window owner = 0;
  if (!XGetTransientForHint(fl_display, fl_xid(&window), &owner)) return 0;
  return owner;
}

std::string Pixels(Fl_Window& window, int x, int y, int w, int h) {
  window.wait_for_expose();
  Fl::flush();
  window.make_current();
  unsigned char* data = fl_read_image(nullptr, x, y, w, h);
  std::string pixels(reinterpret_cast<char*>(data),
                     static_cast<size_t>(w) * h * 3);
  delete[] data;
  return pixels;
}

int ControlTextWidth(const std::string& text) {
  fl_font(platform::kFace, platform::kFaceSize);
  return platform::TextWidth(text);
}

}  // namespace testing_support
