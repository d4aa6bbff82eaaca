// close_window NAME: asks every top-level window titled NAME to close, as
// a window manager does when its close button is pressed (a
// WM_DELETE_WINDOW message). Exits 1 when no such window exists.

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: close_window NAME\n", stderr);
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return 2;
  Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
  Atom delete_window = XInternAtom(display, "WM_DELETE_WINDOW", False);
  Window root, parent, *children = nullptr;
  unsigned int count = 0;
  XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children,
             &count);
  int closed = 0;
  for (unsigned int i = 0; i < count; ++i) {
    char* name = nullptr;
    if (!XFetchName(display, children[i], &name) || name == nullptr) continue;
    if (std::strcmp(name, argv[1]) == 0) {
      XEvent event{};
      event.xclient.type = ClientMessage;
      event.xclient.window = children[i];
      event.xclient.message_type = protocols;
      event.xclient.format = 32;
      event.xclient.data.l[0] = static_cast<long>(delete_window);
      event.xclient.data.l[1] = CurrentTime;
      XSendEvent(display, children[i], False, NoEventMask, &event);
      ++closed;
    }
    XFree(name);
  }
  if (children != nullptr) XFree(children);
  XCloseDisplay(display);
  return closed > 0 ? 0 : 1;
}
