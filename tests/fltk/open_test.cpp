#include <gtest/gtest.h>
// After gtest: X11 defines None and Bool as macros.
#include <FL/x.H>

#include <cstdlib>

#include "widgets/fltk/fltk_toolkit.h"

namespace widgets {
namespace {

TEST(OpenFltkToolkit, WithoutADisplayGivesNothingAndTouchesNoX) {
  struct Case {
    const char* label;
    const char* display;  // null: unset
  };
  const Case kCases[] = {
      {"unset", nullptr},
      {"empty", ""},
      {"no server there", ":98765"},
  };
  for (const Case& c : kCases) {
    if (c.display)
      setenv("DISPLAY", c.display, 1);
    else
      unsetenv("DISPLAY");
    EXPECT_EQ(nullptr, OpenFltkToolkit()) << c.label;
    // FLTK never opened a connection of its own (it would have ended the
    // process when it failed).
    EXPECT_EQ(nullptr, fl_display) << c.label;
  }
}

}  // namespace
}  // namespace widgets
