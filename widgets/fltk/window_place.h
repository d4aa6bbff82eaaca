// Window place: where a main window opens. At its own place, unless a
// window with its title already stands there (the program started twice):
// then a step down and to the right of it, as far as that window's title
// bar is high (kStepWithoutFrame where no window manager framed it), and
// on past every further one, as long as the window stays on the screen.
// A window counts where the outer corner of its frame (or the window
// itself, without a frame) lies; hidden and minimised ones do not count.

#ifndef WIDGETS_FLTK_WINDOW_PLACE_H_
#define WIDGETS_FLTK_WINDOW_PLACE_H_

class Fl_Window;

namespace widgets {

inline constexpr int kStepWithoutFrame = 24;

// Moves `window`, not shown yet, off the windows titled as it is.
void MoveOffTwins(Fl_Window& window);

}  // namespace widgets

#endif  // WIDGETS_FLTK_WINDOW_PLACE_H_
