#include "widgets/window_loader.h"

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/messages.h"
#include "platform/standard_streams.h"
#include "widgets/window_module.h"

namespace widgets {

namespace {

// The one line a run that gets no window writes before it runs windowless.
void NoWindow(const std::string& reason) {
  platform::WriteStreamLine(stderr, messages::NoWindow(reason));
}

}  // namespace

std::unique_ptr<Toolkit> OpenWindowToolkit() {
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || *display == '\0') return nullptr;
  // A full path: a name alone would be looked up through the run path of
  // whoever calls dlopen, which is a sanitizer's run-time where one
  // intercepts the call.
  std::error_code error;
  std::filesystem::path program =
      std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) {
    NoWindow("/proc/self/exe: " + error.message());
    return nullptr;
  }
  // Named as the reader knows it (/usr/lib/..., not /usr/bin/../lib/...);
  // the program's own path has no links left to resolve.
  std::string path = (program.parent_path() / ZEILOMAT_WINDOW_MODULE)
                         .lexically_normal()
                         .string();
  // The module stays loaded until the process ends: FLTK and the X
  // libraries keep state and exit handlers of their own.
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    NoWindow(dlerror());
    return nullptr;
  }
  auto open = reinterpret_cast<decltype(&ZeilomatOpenWindow)>(
      dlsym(module, kOpenWindowSymbol));
  if (open == nullptr) {
    NoWindow(dlerror());
    return nullptr;
  }
  return std::unique_ptr<Toolkit>(open());
}

}  // namespace widgets
