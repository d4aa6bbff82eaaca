/*
 * Fetches the working directory with getcwd, growing the buffer until it fits; an empty result
 * means failure.
 */
#include <unistd.h>

#include <cerrno>

#include <string>

#include "platform/path.h"

namespace platform {

std::string CurrentDirectory() {
  std::string buffer(4096, '\0');
  while (getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) return {};
    buffer.resize(buffer.size() * 2);
  }
  // Converting from a C string drops the unused tail after the NUL.
  return buffer.c_str();
}

}  // namespace platform
