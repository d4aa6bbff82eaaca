// Opens the window module (widgets/window_module.h) when there is a
// display to draw on. Without one the module is never loaded: mapping FLTK
// and the X libraries costs more than a whole windowless run.

#ifndef WIDGETS_WINDOW_LOADER_H_
#define WIDGETS_WINDOW_LOADER_H_

#include <memory>

#include "widgets/widgets.h"

namespace widgets {

// The FLTK toolkit, or null when DISPLAY is unset or empty (nothing is
// loaded then), when no X server answers there, or when the module cannot
// be loaded (one line "Ohne Fenster: " and the loader's reason goes to
// standard error, and the program runs windowless). The module lies in
// lib/<multiarch>/zeilomat beside the program's bin folder, installed as
// in a build tree; a Debian system has it from the package zeilomat-window.
std::unique_ptr<Toolkit> OpenWindowToolkit();

}  // namespace widgets

#endif  // WIDGETS_WINDOW_LOADER_H_
