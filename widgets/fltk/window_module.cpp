/*
 * Opens the FLTK toolkit and passes its ownership to the caller.
 */
#include "widgets/window_module.h"

#include "widgets/fltk/fltk_toolkit.h"

extern "C" __attribute__((visibility("default"))) widgets::Toolkit*
ZeilomatOpenWindow() {
  return widgets::OpenFltkToolkit().release();
}
