/*
 * Holds a block from AllocateLarge with a single owner, and builds the messages for failed files.
 * The size must stay the one allocated, since FreeLarge chooses between the heap and munmap by it;
 * an empty object holds null and frees nothing.
 */
#include "platform/file_system.h"

#include <utility>

#include "platform/large_pages.h"

namespace platform {

FileBytes::FileBytes(size_t size)
    : data_(size == 0 ? nullptr : static_cast<char*>(AllocateLarge(size))),
      size_(size) {}

FileBytes::FileBytes(FileBytes&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)) {}

FileBytes& FileBytes::operator=(FileBytes&& other) noexcept {
  // Without this test a self-move would free the block and keep pointing at it.
  if (this != &other) {
    if (data_ != nullptr) FreeLarge(data_, size_);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

FileBytes::~FileBytes() {
  if (data_ != nullptr) FreeLarge(data_, size_);
}

// Plain concatenation, never a format string: a path may hold "%s" or "%n".
std::string OpenFailedMessage(std::string_view path) {
  // The literal is split because a hex escape takes every hex digit that follows, and "ff" would
  // join it.
  return "Datei " + std::string(path) + " kann nicht ge\xF6" "ffnet werden";
}

std::string ReadFailedMessage(std::string_view path) {
  return "Datei " + std::string(path) + " kann nicht gelesen werden";
}

std::string CreateFailedMessage(std::string_view path) {
  return "Datei " + std::string(path) + " kann nicht erstellt werden";
}

}  // namespace platform
