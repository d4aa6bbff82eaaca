#include "widgets/fltk/window_place.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>
#include <X11/Xatom.h>

#include <cstring>
#include <vector>

namespace widgets {
namespace {

// A window on the screen with the title looked for: its frame's outer
// corner and its title bar's height.
struct Twin {
  int x, y;
  int step;
};

// Windows go away while the tree is read; such a window is skipped.
int SkipGoneWindow(Display*, XErrorEvent*) { return 0; }

bool HasTitle(Window window, const char* title) {
  char* name = nullptr;
  if (!XFetchName(fl_display, window, &name) || name == nullptr) return false;
  bool same = std::strcmp(name, title) == 0;
  XFree(name);
  return same;
}

// The height of the title bar the window manager gave `window`, or 0.
int TitleBarHeight(Window window) {
  Atom extents = XInternAtom(fl_display, "_NET_FRAME_EXTENTS", False);
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  int top = 0;
  if (XGetWindowProperty(fl_display, window, extents, 0, 4, False, XA_CARDINAL,
                         &type, &format, &count, &after, &data) == Success &&
      data != nullptr && format == 32 && count == 4)
    top = static_cast<int>(reinterpret_cast<long*>(data)[2]);
  if (data != nullptr) XFree(data);
  return top;
}

// The window titled `title` at or below `window`, `depth` levels down at
// most (a frame holds the window it frames), or 0.
Window FindTitled(Window window, const char* title, int depth) {
  if (HasTitle(window, title)) return window;
  if (depth == 0) return 0;
  Window root, parent, *children = nullptr;
  unsigned int count = 0;
  Window found = 0;
  if (XQueryTree(fl_display, window, &root, &parent, &children, &count))
    for (unsigned int i = 0; i < count && found == 0; ++i)
      found = FindTitled(children[i], title, depth - 1);
  if (children != nullptr) XFree(children);
  return found;
}

// The windows titled `title` whose frames stand at x, y or on from there
// down and to the right in equal steps: only there can a twin be in the
// way, and only there is the tree below a window read, a round trip to
// the server for every window in it.
std::vector<Twin> FindTwins(const char* title, int x, int y) {
  std::vector<Twin> twins;
  XSync(fl_display, False);
  XErrorHandler previous = XSetErrorHandler(SkipGoneWindow);
  Window root, parent, *children = nullptr;
  unsigned int count = 0;
  if (XQueryTree(fl_display, RootWindow(fl_display, fl_screen), &root, &parent,
                 &children, &count)) {
    for (unsigned int i = 0; i < count; ++i) {
      XWindowAttributes attributes;
      if (!XGetWindowAttributes(fl_display, children[i], &attributes) ||
          attributes.map_state == IsUnmapped ||
          attributes.x - x != attributes.y - y || attributes.x < x)
        continue;
      Window titled = FindTitled(children[i], title, 3);
      if (titled == 0) continue;
      int bar = TitleBarHeight(titled);
      twins.push_back(
          {attributes.x, attributes.y, bar > 0 ? bar : kStepWithoutFrame});
    }
  }
  if (children != nullptr) XFree(children);
  XSync(fl_display, False);
  XSetErrorHandler(previous);
  return twins;
}

}  // namespace

void MoveOffTwins(Fl_Window& window) {
  if (window.label() == nullptr) return;
  std::vector<Twin> twins = FindTwins(window.label(), window.x(), window.y());
  int x = window.x(), y = window.y();
  for (bool moved = true; moved;) {
    moved = false;
    for (const Twin& twin : twins) {
      if (twin.x != x || twin.y != y) continue;
      if (x + twin.step + window.w() > Fl::w() ||
          y + twin.step + window.h() > Fl::h())
        break;
      x += twin.step;
      y += twin.step;
      moved = true;
      break;
    }
  }
  window.position(x, y);
}

}  // namespace widgets
