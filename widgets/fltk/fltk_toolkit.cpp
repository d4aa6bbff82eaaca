#include "widgets/fltk/fltk_toolkit.h"

#include <FL/Fl.H>
#include <FL/Fl_Pixmap.H>
#include <FL/Fl_RGB_Image.H>
#include <FL/Fl_Tooltip.H>
#include <FL/x.H>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "platform/standard_streams.h"
#include "widgets/fltk/error_box.h"
#include "widgets/fltk/fltk_form.h"
#include "widgets/fltk/frame_hints.h"
#include "widgets/fltk/key_repeat.h"
#include "widgets/fltk/log_box.h"
#include "widgets/fltk/look.h"

namespace widgets {
namespace {

#include "assets/zeilomat.xpm"
#include "platform/messages.h"

bool display_lost = false;
// A handler of the program's (a run) is under way.
bool dispatching = false;

void PrintOnly(const char* format, ...) {
  std::va_list arguments;
  va_start(arguments, format);
  std::vfprintf(stderr, format, arguments);
  va_end(arguments);
  std::fputc('\n', stderr);
}

// Xlib ends the process after a lost connection unless both of these
// return: the first reports, the second ends the event loops instead. Once
// the connection is lost, any further request can crash inside the X
// libraries (the call that found the loss may well go on with one), so
// outside a run the program ends here, as it ends when its window is
// closed: its log flushed, exit code 0. A run under way is finished first
// and draws no more.
int ReportDisplayLost(Display* display) {
  PrintOnly(messages::kDisplayLostFormat, DisplayString(display));
  return 0;
}
void OnDisplayLost(Display*, void*) {
  display_lost = true;
  if (dispatching) return;
  if (std::fflush(stdout) != 0 || std::ferror(stdout))
    platform::WriteStreamLine(stderr, messages::kOutputIncomplete);
  std::fflush(stderr);
  std::_Exit(0);
}

// The atoms of the window manager's request to close a window.
struct CloseRequest {
  Atom protocols;
  Atom delete_window;
};

// The events that ask a window to draw what another one uncovered, and
// the window manager's request to close a window (as its close button
// sends it). `request` points to the CloseRequest: a predicate of
// XCheckIfEvent may make no request of its own.
Bool IsExposeOrClose(Display*, XEvent* event, XPointer request) {
  if (event->type == Expose || event->type == GraphicsExpose) return True;
  const auto* close = reinterpret_cast<const CloseRequest*>(request);
  return event->type == ClientMessage &&
         event->xclient.message_type == close->protocols &&
         event->xclient.format == 32 &&
         static_cast<Atom>(event->xclient.data.l[0]) == close->delete_window;
}

// What the user does with the mouse buttons and the keys.
Bool IsInput(Display*, XEvent* event, XPointer) {
  switch (event->type) {
    case ButtonPress:
    case ButtonRelease:
    case KeyPress:
    case KeyRelease:
      return True;
  }
  return False;
}

// Drops the clicks and keys that have reached us, queued or still unread.
// Held keys are not confused: the server sends a repeat's release and
// press together, so both go or both stay. No round trip to the server:
// the events its answer would bring along (focus moving as the error box
// goes, say) are left for the loop to take in their own time.
void DropInput() {
  if (display_lost) return;
  XEvent event;
  while (!display_lost && XCheckIfEvent(fl_display, &event, IsInput, nullptr)) {
  }
}

void SetUpFltk(Display* display) {
  Fl::error = PrintOnly;
  Fl::fatal = PrintOnly;
  XSetIOErrorHandler(ReportDisplayLost);
  XSetIOErrorExitHandler(display, OnDisplayLost, nullptr);
  fl_open_display(display);
  Fl::background(kDialogFace[0], kDialogFace[1], kDialogFace[2]);
  Fl::background2(255, 255, 255);
  Fl::foreground(0, 0, 0);
  Fl_Tooltip::font(kFace);
  Fl_Tooltip::size(kFaceSize);
  static Fl_Pixmap picture(zeilomat_xpm);
  static Fl_RGB_Image icon(&picture, FL_BACKGROUND_COLOR);
  Fl_Window::default_icon(&icon);
  WatchKeyRepeats();
}

}  // namespace

std::unique_ptr<Toolkit> OpenFltkToolkit() {
  const char* name = std::getenv("DISPLAY");
  if (name == nullptr || *name == '\0') return nullptr;
  if (fl_display == nullptr) {
    Display* display = XOpenDisplay(name);
    if (display == nullptr) return nullptr;
    SetUpFltk(display);
  }
  return std::make_unique<FltkToolkit>();
}

std::unique_ptr<FormPeer> FltkToolkit::NewForm(Bounds bounds,
                                               const std::string& caption) {
  return std::make_unique<FltkForm>(*this, bounds, caption);
}

void FltkToolkit::Run(TApplication& application, FormPeer& form,
                      const std::function<void()>& activate) {
  Fl_Double_Window& window = static_cast<FltkForm&>(form).window();
  application_ = &application;
  window_ = &window;
  quit_ = false;
  // show() maps the window but handles no event and draws nothing: the
  // activation runs before both.
  ShowWithFixedFrame(window, FrameKind::kMainWindow);
  static_cast<FltkForm&>(form).FocusFirst();
  DispatchBusy(activate);
  while (!quit_ && window.shown() && !display_lost) Fl::wait();
  if (!display_lost) window.hide();
  window_ = nullptr;
  application_ = nullptr;
}

void FltkToolkit::ShowError(const std::string& caption,
                            const std::string& text) {
  Fl_Widget_Tracker had_focus(Fl::focus());
  ShowIdleCursor();
  {
    ErrorBox box(caption, text);
    ShowWithFixedFrame(box, FrameKind::kMessageBox);
    box.ok().take_focus();
    while (box.shown() && !display_lost) {
      Fl::wait();
      // A message box is not minimised. Where the window manager offers it
      // all the same (openbox ignores the hints for it), the box comes
      // back at once, with the window it belongs to.
      if (box.shown() && !box.visible() && !display_lost) box.show();
    }
  }
  // The box takes the focus away with it. The control that had the focus
  // gets it back and is drawn with it, even where FLTK has already moved
  // it back without drawing.
  Fl_Widget* control = had_focus.widget();
  if (control != nullptr && control->visible_r() && !display_lost) {
    control->take_focus();
    control->redraw();
  }
}

bool FltkToolkit::DrawWhileBusy() {
  if (window_ == nullptr || display_lost) return display_lost;
  static const CloseRequest kClose = {
      XInternAtom(fl_display, "WM_PROTOCOLS", False),
      XInternAtom(fl_display, "WM_DELETE_WINDOW", False)};
  XEvent event;
  // FLTK hands a close request to the window's callback, which hides it.
  while (!display_lost &&
         XCheckIfEvent(
             fl_display, &event, IsExposeOrClose,
             reinterpret_cast<XPointer>(const_cast<CloseRequest*>(&kClose))))
    fl_handle(event);
  if (!display_lost) Fl::flush();
  return display_lost || !window_->shown();
}

void FltkToolkit::Dispatch(const std::function<void()>& handler) {
  if (application_ != nullptr) DispatchBusy(handler);
}

void FltkToolkit::DispatchBusy(const std::function<void()>& handler) {
  // Nothing is drawn or handled until the handler returns: the cursor
  // must reach the server before it starts.
  if (!display_lost) {
    window_->cursor(FL_CURSOR_WAIT);
    XFlush(fl_display);
  }
  bool outer = dispatching;
  dispatching = true;
  application_->Dispatch(handler);
  dispatching = outer;
  DropInput();
  ShowIdleCursor();
}

void FltkToolkit::ShowIdleCursor() {
  if (window_ == nullptr || !window_->shown() || display_lost) return;
  window_->cursor(dynamic_cast<LogBox*>(Fl::belowmouse()) ? FL_CURSOR_INSERT
                                                          : FL_CURSOR_DEFAULT);
  XFlush(fl_display);
}

}  // namespace widgets
