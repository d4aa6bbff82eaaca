#include "platform/posix/window_loader.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

#include "platform/window_module.h"

namespace platform {

std::unique_ptr<Toolkit> OpenWindowToolkit() {
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || *display == '\0') return nullptr;
  // The module stays loaded until the process ends: FLTK and the X
  // libraries keep state and exit handlers of their own.
  void* module = dlopen(ZEILOMAT_WINDOW_MODULE, RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    std::fprintf(stderr, "%s\n", dlerror());
    return nullptr;
  }
  auto open = reinterpret_cast<decltype(&ZeilomatOpenWindow)>(
      dlsym(module, kOpenWindowSymbol));
  if (open == nullptr) {
    std::fprintf(stderr, "%s\n", dlerror());
    return nullptr;
  }
  return std::unique_ptr<Toolkit>(open());
}

}  // namespace platform
