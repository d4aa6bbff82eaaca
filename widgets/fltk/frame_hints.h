// Frame hints: how a window of fixed size asks the window manager for its
// frame. No window gets a maximise button or resize handles: the Motif
// hints name the decorations as well as the functions, each as a list of
// what is wanted (some window managers take "all but ..." for "all"). The
// main window's frame has a title bar with the window menu and the
// minimise and close buttons; a message box's frame offers only moving and
// closing, and the box says it is a dialog. Without a window manager there
// is no frame and nothing changes.

#ifndef WIDGETS_FLTK_FRAME_HINTS_H_
#define WIDGETS_FLTK_FRAME_HINTS_H_

class Fl_Window;

namespace widgets {

enum class FrameKind {
  // The window's position is that of the frame's outer corner, as a
  // position on screen means for a whole window (north-west gravity).
  kMainWindow,
  // A box over the main window (modal to it, which makes it transient
  // for it): its position is that of its client area (static gravity).
  kMessageBox,
};

// Shows `window` with the hints of its kind; a main window first moves off
// the windows of its title at its place (window_place.h). The server is
// held while the window is mapped and the hints are set, so the window
// manager reads them before it places the frame.
void ShowWithFixedFrame(Fl_Window& window, FrameKind kind);

}  // namespace widgets

#endif  // WIDGETS_FLTK_FRAME_HINTS_H_
