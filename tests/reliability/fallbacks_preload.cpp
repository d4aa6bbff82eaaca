// A stand-in for a file system that has neither unnamed files (O_TMPFILE)
// nor renames that exchange two names or refuse to replace one
// (RENAME_EXCHANGE, RENAME_NOREPLACE), as some network file systems: loaded
// into the program ahead of the C library (LD_PRELOAD), it answers those
// calls as such a file system does, EOPNOTSUPP and EINVAL, and passes every
// other call on. The file layer then has to take its fallbacks. When
// ZEILOMAT_FALLBACKS_LOG names a file, every call answered so gets a line
// there, so that a test can tell the fallbacks were taken.

// The C library's inline checking wrappers of open would stand in the way
// of defining open itself.
#undef _FORTIFY_SOURCE

#include <dlfcn.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

void Note(const char* what) {
  const char* log = getenv("ZEILOMAT_FALLBACKS_LOG");
  if (log == nullptr) return;
  int fd = open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return;
  ssize_t written = write(fd, what, strlen(what));
  static_cast<void>(written);
  close(fd);
}

template <typename Function>
Function Next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

bool Unnamed(int flags) { return (flags & O_TMPFILE) == O_TMPFILE; }

bool Refused(int flags) {
  if (!Unnamed(flags)) return false;
  Note("O_TMPFILE\n");
  errno = EOPNOTSUPP;
  return true;
}

using Open = int (*)(const char*, int, ...);
using OpenAt = int (*)(int, const char*, int, ...);

}  // namespace

// The mode is there only when a file may be made; it is read as the C
// library reads it.
#define ZEILOMAT_MODE_OF(flags)                        \
  mode_t mode = 0;                                     \
  if ((flags) & (O_CREAT | O_TMPFILE)) {               \
    va_list arguments;                                 \
    va_start(arguments, flags);                        \
    mode = va_arg(arguments, mode_t);                  \
    va_end(arguments);                                 \
  }

extern "C" {

int open(const char* path, int flags, ...) {
  ZEILOMAT_MODE_OF(flags)
  if (Refused(flags)) return -1;
  static Open next = Next<Open>("open");
  return next(path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  ZEILOMAT_MODE_OF(flags)
  if (Refused(flags)) return -1;
  static Open next = Next<Open>("open64");
  return next(path, flags, mode);
}

int openat(int folder, const char* path, int flags, ...) {
  ZEILOMAT_MODE_OF(flags)
  if (Refused(flags)) return -1;
  static OpenAt next = Next<OpenAt>("openat");
  return next(folder, path, flags, mode);
}

int openat64(int folder, const char* path, int flags, ...) {
  ZEILOMAT_MODE_OF(flags)
  if (Refused(flags)) return -1;
  static OpenAt next = Next<OpenAt>("openat64");
  return next(folder, path, flags, mode);
}

int renameat2(int old_folder, const char* old_name, int new_folder,
              const char* new_name, unsigned int flags) {
  if (flags & RENAME_EXCHANGE) {
    Note("RENAME_EXCHANGE\n");
    errno = EINVAL;
    return -1;
  }
  if (flags & RENAME_NOREPLACE) {
    Note("RENAME_NOREPLACE\n");
    errno = EINVAL;
    return -1;
  }
  using RenameAt2 = int (*)(int, const char*, int, const char*, unsigned int);
  static RenameAt2 next = Next<RenameAt2>("renameat2");
  return next(old_folder, old_name, new_folder, new_name, flags);
}

}  // extern "C"
