#include "files/file_system.h"

#include <cstring>
#include <utility>

#include "platform/large_pages.h"
#include "platform/messages.h"

namespace files {

// An empty file gets no block: data_ stays null, which the destructor skips.
FileBytes::FileBytes(size_t size)
    : data_(size == 0 ? nullptr
                      : static_cast<char*>(platform::AllocateLarge(size))),
      size_(size),
      capacity_(size) {}

FileBytes::FileBytes(FileBytes&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)),
      front_(std::exchange(other.front_, 0)) {}

FileBytes& FileBytes::operator=(FileBytes&& other) noexcept {
  if (this != &other) {
    // Freed by capacity_, since size_ shrinks while the block does not: 100 bytes after
    // DropFront(10) have size_ 90 and front_ 10, yet data_ still marks the start of all 100.
    if (data_ != nullptr) platform::FreeLarge(data_, capacity_);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
    front_ = std::exchange(other.front_, 0);
  }
  return *this;
}

FileBytes::~FileBytes() {
  if (data_ != nullptr) platform::FreeLarge(data_, capacity_);
}

platform::Exception OpenFailed(std::string_view path, std::string reason) {
  return platform::Exception(messages::CannotOpen(path), std::string(path),
                             std::move(reason));
}

platform::Exception ReadFailed(std::string_view path, std::string reason) {
  return platform::Exception(messages::CannotRead(path), std::string(path),
                             std::move(reason));
}

platform::Exception CreateFailed(std::string_view path, std::string reason) {
  return platform::Exception(messages::CannotCreate(path), std::string(path),
                             std::move(reason));
}

platform::Exception StreamWriteFailed(std::string_view path,
                                      std::string reason) {
  return platform::Exception(messages::kStreamWriteError, std::string(path),
                             std::move(reason));
}

// The text is copied into the returned string, so a later strerror call cannot change it.
std::string SystemReason(int error) {
  // strerror follows LC_MESSAGES, which main sets from the environment.
  return std::strerror(error);
}

FileBytes FileSystem::ReadFileBytes(const std::string& path) {
  std::string text = ReadFile(path);
  FileBytes bytes(text.size());
  if (!text.empty()) std::memcpy(bytes.data(), text.data(), text.size());
  return bytes;
}

}  // namespace files
