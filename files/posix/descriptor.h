// Descriptor: an open file descriptor, closed when the object goes.

#ifndef FILES_POSIX_DESCRIPTOR_H_
#define FILES_POSIX_DESCRIPTOR_H_

#include <unistd.h>

namespace files {

class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  Descriptor(Descriptor&& other) : fd_(other.Release()) {}
  Descriptor& operator=(Descriptor&& other) {
    if (this != &other) {
      if (fd_ >= 0) close(fd_);
      fd_ = other.Release();
    }
    return *this;
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) close(fd_);
  }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int Release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }
  // Closes now and tells whether the close reported an error.
  bool Close() {
    int fd = Release();
    return fd < 0 || close(fd) == 0;
  }

 private:
  int fd_;
};

}  // namespace files

#endif  // FILES_POSIX_DESCRIPTOR_H_
