// User input for window tests: mouse clicks and key presses sent through
// FLTK's own event dispatch, as the X server's events would arrive, and
// steps that run inside the event loop one after another.

#ifndef TESTS_FLTK_USER_INPUT_H_
#define TESTS_FLTK_USER_INPUT_H_

#include <FL/Fl.H>
#include <FL/Fl_Window.H>

#include <cstring>
#include <deque>
#include <functional>
#include <utility>
#include <vector>

namespace testing_support {

// A click of the left button at x, y in the window; `clicks` 1 makes it
// the second click of a double-click.
inline void ClickAt(Fl_Window& window, int x, int y, int clicks = 0) {
  Fl::e_x = x;
  Fl::e_y = y;
  Fl::e_x_root = window.x() + Fl::e_x;
  Fl::e_y_root = window.y() + Fl::e_y;
  Fl::e_keysym = FL_Button + FL_LEFT_MOUSE;
  Fl::e_clicks = clicks;
  Fl::e_is_click = 1;
  Fl::e_state = FL_BUTTON1;
  Fl::handle(FL_PUSH, &window);
  Fl::e_state = 0;
  Fl::handle(FL_RELEASE, &window);
}

// A click in the middle of `widget`.
inline void ClickOn(Fl_Window& window, const Fl_Widget& widget,
                    int clicks = 0) {
  ClickAt(window, widget.x() + widget.w() / 2, widget.y() + widget.h() / 2,
          clicks);
}

// The mouse moved to x, y in the window, no button held.
inline void MoveMouse(Fl_Window& window, int x, int y) {
  Fl::e_x = x;
  Fl::e_y = y;
  Fl::e_x_root = window.x() + x;
  Fl::e_y_root = window.y() + y;
  Fl::e_state = 0;
  Fl::handle(FL_MOVE, &window);
}

// The wheel turned by `notches` (positive: towards the user, which
// scrolls down) with the pointer at x, y in the window.
inline void TurnWheel(Fl_Window& window, int x, int y, int notches) {
  Fl::e_x = x;
  Fl::e_y = y;
  Fl::e_x_root = window.x() + x;
  Fl::e_y_root = window.y() + y;
  Fl::e_dx = 0;
  Fl::e_dy = notches;
  Fl::e_state = 0;
  Fl::handle(FL_MOUSEWHEEL, &window);
}

// A key press; `text` is what the key types ("" for none), `state` the
// modifier keys held (FL_SHIFT, FL_CTRL).
inline void PressKey(Fl_Window& window, int key, const char* text = "",
                     int state = 0) {
  Fl::e_keysym = key;
  Fl::e_state = state;
  // FLTK may write to the text (a key no widget takes is tried again as a
  // shortcut with its case swapped).
  static char typed[16];
  std::strncpy(typed, text, sizeof typed - 1);
  Fl::e_text = typed;
  Fl::e_length = static_cast<int>(std::strlen(typed));
  Fl::handle(FL_KEYBOARD, &window);
}

// Runs `run` (which enters the event loop) with `steps` handled inside
// that loop, one per turn of the loop, a little apart, each after the one
// before it has returned. A step may open a modal box: the next step then
// runs inside the box's loop. A step that runs the event loop itself (to
// wait for the window to be drawn or for the server's events) holds the
// next one back until it returns, however long that takes. A step left
// over when `run` returns is dropped.
class Steps {
 public:
  explicit Steps(std::vector<std::function<void()>> steps)
      : steps_(steps.begin(), steps.end()) {}

  void RunWhile(const std::function<void()>& run) {
    if (!steps_.empty()) Fl::add_timeout(kPause, Next, this);
    run();
    Fl::remove_timeout(Next, this);
  }

  bool all_ran() const { return steps_.empty(); }

 private:
  static constexpr double kPause = 0.02;

  static void Next(void* self) {
    auto* steps = static_cast<Steps*>(self);
    // The step still running has not opened a modal box: its own wait.
    if (steps->running_ > 0 && Fl::modal() == steps->modal_) {
      Fl::add_timeout(kPause, Next, self);
      return;
    }
    std::function<void()> step = std::move(steps->steps_.front());
    steps->steps_.pop_front();
    if (!steps->steps_.empty()) Fl::add_timeout(kPause, Next, self);
    Fl_Window* outer_modal = steps->modal_;
    steps->modal_ = Fl::modal();
    ++steps->running_;
    step();
    --steps->running_;
    steps->modal_ = outer_modal;
  }

  std::deque<std::function<void()>> steps_;
  int running_ = 0;             // steps begun and not returned
  Fl_Window* modal_ = nullptr;  // the modal box the last of them began in
};

}  // namespace testing_support

#endif  // TESTS_FLTK_USER_INPUT_H_
