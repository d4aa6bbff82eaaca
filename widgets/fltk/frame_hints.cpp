#include "widgets/fltk/frame_hints.h"

#include <FL/Fl_Window.H>
#include <FL/x.H>
#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include "widgets/fltk/window_place.h"

namespace widgets {
namespace {

// From the Motif window manager's conventions (MwmUtil.h).
constexpr long kMwmHintsFunctions = 1L << 0;
constexpr long kMwmHintsDecorations = 1L << 1;
constexpr long kMwmFuncMove = 1L << 2;
constexpr long kMwmFuncMinimize = 1L << 3;
constexpr long kMwmFuncClose = 1L << 5;
constexpr long kMwmDecorBorder = 1L << 1;
constexpr long kMwmDecorTitle = 1L << 3;
constexpr long kMwmDecorMenu = 1L << 4;
constexpr long kMwmDecorMinimize = 1L << 5;

void SetHints(Fl_Window& window, FrameKind kind) {
  Window xid = fl_xid(&window);
  XSizeHints* hints = XAllocSizeHints();
  long supplied = 0;
  XGetWMNormalHints(fl_display, xid, hints, &supplied);
  hints->flags |= USPosition | PWinGravity;
  hints->x = window.x();
  hints->y = window.y();
  hints->win_gravity =
      kind == FrameKind::kMainWindow ? NorthWestGravity : StaticGravity;
  XSetWMNormalHints(fl_display, xid, hints);
  XFree(hints);

  bool main_window = kind == FrameKind::kMainWindow;
  long motif[5] = {
      kMwmHintsFunctions | kMwmHintsDecorations,
      kMwmFuncMove | kMwmFuncClose | (main_window ? kMwmFuncMinimize : 0),
      kMwmDecorBorder | kMwmDecorTitle | kMwmDecorMenu |
          (main_window ? kMwmDecorMinimize : 0),
      0, 0};
  Atom atom = XInternAtom(fl_display, "_MOTIF_WM_HINTS", False);
  XChangeProperty(fl_display, xid, atom, atom, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(motif), 5);
  if (main_window) return;
  Atom type = XInternAtom(fl_display, "_NET_WM_WINDOW_TYPE", False);
  Atom dialog = XInternAtom(fl_display, "_NET_WM_WINDOW_TYPE_DIALOG", False);
  XChangeProperty(fl_display, xid, type, XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&dialog), 1);
}

}  // namespace

void ShowWithFixedFrame(Fl_Window& window, FrameKind kind) {
  if (window.shown()) {
    window.show();
    return;
  }
  // FLTK maps the window as it creates it and writes hints of its own
  // (static gravity, "all functions but resize and maximise"); holding the
  // server keeps the window manager from placing the frame before ours
  // replace them.
  XGrabServer(fl_display);
  if (kind == FrameKind::kMainWindow) MoveOffTwins(window);
  window.show();
  SetHints(window, kind);
  XUngrabServer(fl_display);
  XFlush(fl_display);
}

}  // namespace widgets
