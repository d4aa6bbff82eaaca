#include "tests/fltk/x_window.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>
#include <FL/x.H>
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>
#include <X11/keysym.h>

#include "widgets/fltk/look.h"
#include "widgets/fltk/text_rows.h"

namespace testing_support {

SizeLimits WindowSizeLimits(Fl_Window& window) {
  XSizeHints hints{};
  long supplied = 0;
  // The hints start zeroed, so a window without the property has no flags set and reports given as
  // false.
  XGetWMNormalHints(fl_display, fl_xid(&window), &hints, &supplied);
  return {(hints.flags & PMinSize) && (hints.flags & PMaxSize), hints.min_width,
          hints.min_height, hints.max_width, hints.max_height};
}

// The X names are macros; exporting their values as constants lets tests compare gravities without
// including X's headers.
const int kNorthWestGravity = NorthWestGravity;
const int kStaticGravity = StaticGravity;

Placement WindowPlacement(Fl_Window& window) {
  XSizeHints hints{};
  long supplied = 0;
  XGetWMNormalHints(fl_display, fl_xid(&window), &hints, &supplied);
  return {(hints.flags & USPosition) != 0, hints.x, hints.y,
          (hints.flags & PWinGravity) ? hints.win_gravity : -1};
}

// Lengths are counted in 32-bit units, so index 2 asks for 3 items and needs a count above 2. Xlib
// hands format 32 data back as an array of long, even where long has 64 bits, hence the cast. A
// stored value of -1 looks the same as a failure.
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
  // WindowCardinal's -1 for failure, seen as an Atom.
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
  // The order matters: the window must be on screen and its pending drawing flushed before it
  // becomes the current one to read from.
  window.wait_for_expose();
  Fl::flush();
  window.make_current();
  // Given no buffer, FLTK allocates one with new[] that the caller must delete. Without alpha a
  // pixel takes 3 bytes, so a 4 by 2 area gives 24.
  unsigned char* data = fl_read_image(nullptr, x, y, w, h);
  std::string pixels(reinterpret_cast<char*>(data),
                     static_cast<size_t>(w) * h * 3);
  delete[] data;
  return pixels;
}

namespace {

// With an empty event mask the server delivers the event to the client that created the window,
// whatever input that window selected.
void Send(Fl_Window& window, XEvent& event) {
  XSendEvent(fl_display, fl_xid(&window), False, NoEventMask, &event);
}

}  // namespace

void SendClick(Fl_Window& window, int x, int y) {
  XEvent event{};
  XButtonEvent& button = event.xbutton;
  button.type = ButtonPress;
  button.display = fl_display;
  button.window = fl_xid(&window);
  button.root = DefaultRootWindow(fl_display);
  button.time = CurrentTime;
  button.x = x;
  button.y = y;
  button.x_root = window.x() + x;
  button.y_root = window.y() + y;
  button.button = Button1;
  button.same_screen = True;
  Send(window, event);
  button.type = ButtonRelease;
  // An event's state tells the buttons held just before it: none for the press, the left one for
  // the release.
  button.state = Button1Mask;
  Send(window, event);
  XSync(fl_display, False);
}

void SendClose(Fl_Window& window) {
  XEvent event{};
  XClientMessageEvent& message = event.xclient;
  message.type = ClientMessage;
  message.display = fl_display;
  message.window = fl_xid(&window);
  message.message_type = XInternAtom(fl_display, "WM_PROTOCOLS", False);
  message.format = 32;
  message.data.l[0] =
      static_cast<long>(XInternAtom(fl_display, "WM_DELETE_WINDOW", False));
  message.data.l[1] = CurrentTime;
  Send(window, event);
  XSync(fl_display, False);
}

void SendLetters(Fl_Window& window, const std::string& letters) {
  for (char letter : letters) {
    XEvent event{};
    XKeyEvent& key = event.xkey;
    key.type = KeyPress;
    key.display = fl_display;
    key.window = fl_xid(&window);
    key.root = DefaultRootWindow(fl_display);
    key.time = CurrentTime;
    // Keysyms of a to z are consecutive, so 'c' becomes XK_a + 2. No modifier is set, hence lower
    // case only.
    key.keycode = XKeysymToKeycode(fl_display, XK_a + (letter - 'a'));
    key.same_screen = True;
    Send(window, event);
    key.type = KeyRelease;
    Send(window, event);
  }
  XSync(fl_display, False);
}

CoveringWindow::CoveringWindow(Fl_Window& window, int x, int y, int w, int h) {
  XSetWindowAttributes attributes{};
  // Keeps the window manager from placing or framing the window, so it lands exactly on the given
  // area.
  attributes.override_redirect = True;
  attributes.background_pixel = BlackPixel(fl_display, fl_screen);
  id_ = XCreateWindow(fl_display, DefaultRootWindow(fl_display), window.x() + x,
                      window.y() + y, static_cast<unsigned>(w),
                      static_cast<unsigned>(h), 0, CopyFromParent, InputOutput,
                      CopyFromParent, CWOverrideRedirect | CWBackPixel,
                      &attributes);
  XMapRaised(fl_display, id_);
  XSync(fl_display, False);
}

CoveringWindow::~CoveringWindow() {
  XDestroyWindow(fl_display, id_);
  XSync(fl_display, False);
}

namespace {

struct PointerMove {
  Window window;
  int x, y;
  bool seen;
};

int SeeMove(void* event, void* data) {
  const XEvent& x = *static_cast<XEvent*>(event);
  auto& move = *static_cast<PointerMove*>(data);
  // The motion comes last, after the crossing into the window: FLTK has
  // then had every event of the move.
  if (x.type == MotionNotify && x.xmotion.window == move.window &&
      x.xmotion.x == move.x && x.xmotion.y == move.y)
    move.seen = true;
  return 0;
}

}  // namespace

KeepPointer::KeepPointer() {
  Window root, child;
  int x, y;
  unsigned int buttons;
  XQueryPointer(fl_display, DefaultRootWindow(fl_display), &root, &child, &x_,
                &y_, &x, &y, &buttons);
}

KeepPointer::~KeepPointer() {
  // Without a source window the warp is unconditional, and with the root as destination the
  // position is absolute.
  XWarpPointer(fl_display, 0, DefaultRootWindow(fl_display), 0, 0, 0, 0, x_,
               y_);
  XSync(fl_display, False);
}

bool MovePointer(Fl_Window& window, int x, int y) {
  PointerMove move{fl_xid(&window), x, y, false};
  // The handler holds a pointer to a local, so it must be removed before returning. The wait runs
  // at most 500 rounds of up to 0.01 s, about 5 seconds.
  Fl::add_system_handler(SeeMove, &move);
  XWarpPointer(fl_display, 0, move.window, 0, 0, 0, 0, x, y);
  XSync(fl_display, False);
  // The server reports the move a little later, not with its reply.
  for (int i = 0; i < 500 && !move.seen; ++i) Fl::wait(0.01);
  Fl::remove_system_handler(SeeMove);
  return move.seen;
}

std::string PointerCursor() {
  XSync(fl_display, False);
  XFixesCursorImage* image = XFixesGetCursorImage(fl_display);
  if (image == nullptr) return "";
  // A cursor of a theme has its name (a frame of an animated one may be
  // read at any time); a cursor of the core font is told by its picture.
  std::string picture;
  if (image->atom != 0) {
    char* name = XGetAtomName(fl_display, image->atom);
    if (name != nullptr) picture = name;
    XFree(name);
  }
  if (picture.empty()) {
    // Order-dependent sum: pixels 1 and 2 give 1, then 1 * 31 + 2 = 33, so a 2 by 1 picture reads
    // "2x1:33".
    unsigned long sum = 0;
    for (int i = 0; i < image->width * image->height; ++i)
      sum = sum * 31 + image->pixels[i];
    picture = std::to_string(image->width) + "x" +
              std::to_string(image->height) + ":" + std::to_string(sum);
  }
  XFree(image);
  return picture;
}

int ControlTextWidth(const std::string& text) {
  fl_font(widgets::kFace, widgets::kFaceSize);
  return widgets::TextWidth(text);
}

}  // namespace testing_support
