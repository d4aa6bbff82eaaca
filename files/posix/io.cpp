/*
 * Loops over pread and write that end only with a result or with a filled Failure.
 */
#include "files/posix/io.h"

#include <unistd.h>

#include <cerrno>

namespace files {

bool ReadAt(int fd, char* into, size_t size, off_t offset, size_t* got,
            Failure* failure) {
  for (;;) {
    ssize_t read = pread(fd, into, size, offset);
    if (read < 0 && errno == EINTR) continue;
    if (read < 0) return Failed(failure);
    *got = static_cast<size_t>(read);
    return true;
  }
}

bool WriteAll(int fd, std::string_view bytes, Failure* failure) {
  while (!bytes.empty()) {
    ssize_t put = write(fd, bytes.data(), bytes.size());
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return Failed(failure);
    if (put == 0) return Failed(failure, ENOSPC);
    // A write may store only part: if 4096 of 10000 bytes go out, the next turn writes the
    // remaining 5904.
    bytes.remove_prefix(static_cast<size_t>(put));
  }
  return true;
}

}  // namespace files
