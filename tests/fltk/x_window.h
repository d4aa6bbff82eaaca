// What the X server knows of a shown window, for window tests; kept apart
// because X's headers define names (Button2, None) the tests use.

#ifndef TESTS_FLTK_X_WINDOW_H_
#define TESTS_FLTK_X_WINDOW_H_

#include <string>

class Fl_Window;

namespace testing_support {

struct SizeLimits {
  bool given;  // both a smallest and a largest size were set
  int min_width, min_height, max_width, max_height;
};
SizeLimits WindowSizeLimits(Fl_Window& window);

// Item `index` of a 32-bit property of the window, or -1.
long WindowCardinal(Fl_Window& window, const char* property, int index);

// The X window of a shown window, and the one it was made transient for
// (its owner; 0 for none).
unsigned long XWindowOf(Fl_Window& window);
unsigned long OwnerOf(Fl_Window& window);

// Width of `text` (display text) in the font of the window's controls.
int ControlTextWidth(const std::string& text);

}  // namespace testing_support

#endif  // TESTS_FLTK_X_WINDOW_H_
