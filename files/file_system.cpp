#include "files/file_system.h"

#include <cstring>
#include <utility>

#include "platform/large_pages.h"

namespace platform {

FileBytes::FileBytes(size_t size)
    : data_(size == 0 ? nullptr : static_cast<char*>(AllocateLarge(size))),
      size_(size),
      capacity_(size) {}

FileBytes::FileBytes(FileBytes&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

FileBytes& FileBytes::operator=(FileBytes&& other) noexcept {
  if (this != &other) {
    if (data_ != nullptr) FreeLarge(data_, capacity_);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
  }
  return *this;
}

FileBytes::~FileBytes() {
  if (data_ != nullptr) FreeLarge(data_, capacity_);
}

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

Exception OpenFailed(std::string_view path, std::string reason) {
  return Exception(OpenFailedMessage(path), std::string(path),
                   std::move(reason));
}

Exception ReadFailed(std::string_view path, std::string reason) {
  return Exception(ReadFailedMessage(path), std::string(path),
                   std::move(reason));
}

Exception CreateFailed(std::string_view path, std::string reason) {
  return Exception(CreateFailedMessage(path), std::string(path),
                   std::move(reason));
}

Exception StreamWriteFailed(std::string_view path, std::string reason) {
  return Exception(kStreamWriteError, std::string(path), std::move(reason));
}

std::string SystemReason(int error) {
  // strerror follows LC_MESSAGES, which main sets from the environment.
  return std::strerror(error);
}

}  // namespace platform
