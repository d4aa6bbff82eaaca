/*
 * Gives the toolkit out under an unmangled, exported name; the caller takes ownership.
 */
#include "platform/window_module.h"

#include "platform/fltk/fltk_toolkit.h"

extern "C" __attribute__((visibility("default"))) platform::Toolkit*
ZeilomatOpenWindow() {
  return platform::OpenFltkToolkit().release();
}
