// Reading and writing through a descriptor, the one way the file layer
// does either: a call that a signal interrupts is made again, and a write
// goes on until every byte is stored. Failures as failure.h says.

#ifndef FILES_POSIX_IO_H_
#define FILES_POSIX_IO_H_

#include <sys/types.h>

#include <cstddef>
#include <string_view>

#include "files/posix/failure.h"

namespace files {

// Reads up to `size` bytes at `offset` into `into`, in one read; `*got`
// receives the count, which is 0 at the end of the file.
bool ReadAt(int fd, char* into, size_t size, off_t offset, size_t* got,
            Failure* failure);

// Writes all of `bytes` at the descriptor's position. A write that stores
// nothing and reports no error is a full disk (ENOSPC). A file size limit
// fails the write (EFBIG) instead of killing the process, since the program
// ignores SIGXFSZ (app/main.cpp).
bool WriteAll(int fd, std::string_view bytes, Failure* failure);

}  // namespace files

#endif  // FILES_POSIX_IO_H_
