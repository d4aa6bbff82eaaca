// The window module: the FLTK back end as a shared object of its own, so
// that a run without a display maps none of FLTK and the X libraries. Its
// one entry point has C linkage; OpenWindowToolkit looks it up by name.

#ifndef WIDGETS_WINDOW_MODULE_H_
#define WIDGETS_WINDOW_MODULE_H_

#include "widgets/widgets.h"

namespace widgets {

// The name the module exports its entry point under.
inline constexpr char kOpenWindowSymbol[] = "ZeilomatOpenWindow";

}  // namespace widgets

// A toolkit on the display DISPLAY names, or null when there is none. The
// caller owns the result.
extern "C" widgets::Toolkit* ZeilomatOpenWindow();

#endif  // WIDGETS_WINDOW_MODULE_H_
