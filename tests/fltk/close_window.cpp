// close_window NAME: asks every top-level window titled NAME to close, as
// a window manager does when its close button is pressed (a
// WM_DELETE_WINDOW message); under a window manager the window is found
// inside its frame. Exits 1 when no such window exists.

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <cstring>

namespace {

// Windows may go away while the tree is walked; such a window is skipped.
int IgnoreError(Display*, XErrorEvent*) { return 0; }

// Closes the windows titled `name` at or below `window`; returns how many.
int CloseWindows(Display* display, Window window, const char* name) {
  char* title = nullptr;
  if (XFetchName(display, window, &title) && title != nullptr) {
    bool match = std::strcmp(title, name) == 0;
    XFree(title);
    if (match) {
      XEvent event{};
      event.xclient.type = ClientMessage;
      event.xclient.window = window;
      event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
      event.xclient.format = 32;
      event.xclient.data.l[0] =
          static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
      event.xclient.data.l[1] = CurrentTime;
      XSendEvent(display, window, False, NoEventMask, &event);
      return 1;
    }
  }
  Window root, parent, *children = nullptr;
  unsigned int count = 0;
  int closed = 0;
  if (XQueryTree(display, window, &root, &parent, &children, &count)) {
    for (unsigned int i = 0; i < count; ++i)
      closed += CloseWindows(display, children[i], name);
  }
  if (children != nullptr) XFree(children);
  return closed;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: close_window NAME\n", stderr);
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return 2;
  XSetErrorHandler(IgnoreError);
  int closed = CloseWindows(display, DefaultRootWindow(display), argv[1]);
  XCloseDisplay(display);
  return closed > 0 ? 0 : 1;
}
