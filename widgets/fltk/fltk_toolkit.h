// FltkToolkit: the widget layer drawn with FLTK 1.3 on the X display.
// OpenFltkToolkit decides whether there is a display at all; without one
// the program uses HeadlessToolkit, and nothing of X or FLTK is touched.
//
// FLTK's error and fatal handlers only print: a lost display ends the
// running loop as a closed window would, and never the process.

#ifndef WIDGETS_FLTK_FLTK_TOOLKIT_H_
#define WIDGETS_FLTK_FLTK_TOOLKIT_H_

#include <functional>
#include <memory>
#include <string>

#include "widgets/widgets.h"

class Fl_Window;

namespace widgets {

// A toolkit on the display DISPLAY names, or null when there is none:
// DISPLAY unset or empty (then no X connection is tried and no font is
// loaded) or no X server answers there.
std::unique_ptr<Toolkit> OpenFltkToolkit();

class FltkToolkit : public Toolkit {
 public:
  std::unique_ptr<FormPeer> NewForm(Bounds bounds,
                                    const std::string& caption) override;
  // Shows the window, focuses "Start" (the log box when "Start" is
  // hidden), dispatches `activate` and then handles events until Quit,
  // until the window is closed or until the display is lost.
  void Run(TApplication& application, FormPeer& form,
           const std::function<void()>& activate) override;
  void Quit() override { quit_ = true; }
  // An ErrorBox over the window; returns when it is closed.
  void ShowError(const std::string& caption, const std::string& text) override;
  // Handles the exposes that came for the window and the window manager's
  // request to close it (WM_DELETE_WINDOW), and draws what needs it; every
  // other event stays queued.
  bool DrawWhileBusy() override;

  // Runs an event handler of a widget through the application's error
  // display, with the busy cursor over the window: a run holds the event
  // loop until it ends. The clicks and keys that came meanwhile are
  // dropped when it returns; closing the window, moving the pointer and
  // drawing are left for the loop, but for what DrawWhileBusy takes. Events reach handlers only while Run
  // runs.
  void Dispatch(const std::function<void()>& handler);

 private:
  void DispatchBusy(const std::function<void()>& handler);
  // The cursor of the control under the pointer: the text cursor over the
  // log box, the arrow elsewhere.
  void ShowIdleCursor();

  TApplication* application_ = nullptr;
  Fl_Window* window_ = nullptr;  // the form's, while Run runs
  bool quit_ = false;
};

}  // namespace widgets

#endif  // WIDGETS_FLTK_FLTK_TOOLKIT_H_
