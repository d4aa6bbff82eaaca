#include "widgets/window_module.h"

#include "widgets/fltk/fltk_toolkit.h"

extern "C" __attribute__((visibility("default"))) platform::Toolkit*
ZeilomatOpenWindow() {
  return platform::OpenFltkToolkit().release();
}
