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

// Where the window asks to be placed (WM_NORMAL_HINTS).
struct Placement {
  bool user_position;  // USPosition
  int x, y;
  int gravity;  // win_gravity, or -1 when not given
};
Placement WindowPlacement(Fl_Window& window);
// X's NorthWestGravity and StaticGravity.
extern const int kNorthWestGravity;
extern const int kStaticGravity;

// Item `index` of a 32-bit property of the window, or -1.
long WindowCardinal(Fl_Window& window, const char* property, int index);

// The name of the first atom in an atom property of the window, or "".
std::string WindowAtom(Fl_Window& window, const char* property);

// The X window of a shown window, and the one it was made transient for
// (its owner; 0 for none).
unsigned long XWindowOf(Fl_Window& window);
unsigned long OwnerOf(Fl_Window& window);

// Puts the pointer back where it was when made, for the tests that follow
// on the same display.
class KeepPointer {
 public:
  KeepPointer();
  ~KeepPointer();

 private:
  int x_ = 0, y_ = 0;
};

// Moves the pointer to x, y in the window, as the user's mouse does, and
// lets the window handle the move; false when the move never came.
bool MovePointer(Fl_Window& window, int x, int y);

// The cursor the pointer shows now: its name ("left_ptr", "xterm",
// "watch") where the cursor theme gives one, else a short text for its
// picture. "" without the XFIXES extension.
std::string PointerCursor();

// Width of `text` (display text) in the font of the window's controls.
int ControlTextWidth(const std::string& text);

// The pixels of a shown window's area as drawn now, RGB, row by row.
std::string Pixels(Fl_Window& window, int x, int y, int w, int h);

// Input that another client sends the window through the X server, there
// when these return: a click of the left button at x, y in the window,
// and the keys that type `letters` (lower-case letters only).
void SendClick(Fl_Window& window, int x, int y);
void SendLetters(Fl_Window& window, const std::string& letters);
// The request to close the window that a window manager sends when its
// close button is pressed (WM_DELETE_WINDOW), there when this returns.
void SendClose(Fl_Window& window);

// A black window of another kind over the area x, y, w, h of `window`, as
// one dragged across it: mapped while this lives, gone from the screen
// when it dies.
class CoveringWindow {
 public:
  CoveringWindow(Fl_Window& window, int x, int y, int w, int h);
  ~CoveringWindow();
  CoveringWindow(const CoveringWindow&) = delete;
  CoveringWindow& operator=(const CoveringWindow&) = delete;

 private:
  unsigned long id_;
};

}  // namespace testing_support

#endif  // TESTS_FLTK_X_WINDOW_H_
