#include "platform/file_system.h"

namespace platform {

// Plain concatenation, never a format string: a path may hold "%s" or "%n".
std::string OpenFailedMessage(std::string_view path) {
  return "Datei " + std::string(path) + " kann nicht ge\xF6" "ffnet werden";
}

std::string ReadFailedMessage(std::string_view path) {
  return "Datei " + std::string(path) + " kann nicht gelesen werden";
}

std::string CreateFailedMessage(std::string_view path) {
  return "Datei " + std::string(path) + " kann nicht erstellt werden";
}

}  // namespace platform
