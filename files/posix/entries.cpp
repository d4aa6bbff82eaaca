#include "files/posix/entries.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "files/posix/descriptor.h"

namespace files {

void OwnEntry::Remove() {
  if (folder_ >= 0 && NamedFile(folder_, name_, file_))
    unlinkat(folder_, name_.c_str(), 0);
  folder_ = -1;
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool NamedFile(int folder, const std::string& name, const struct stat& file) {
  struct stat now;
  return fstatat(folder, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
         S_ISREG(now.st_mode) && SameFile(now, file);
}

void SyncFolder(int folder) {
  Descriptor fd(openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // The entry is in place; a folder that cannot be flushed changes nothing
  // about the result, only about how soon it is on the disk.
  if (fd.valid()) fsync(fd.get());
}

bool LinkDescriptor(int fd, int folder, const std::string& name,
                    Failure* failure) {
  if (linkat(fd, "", folder, name.c_str(), AT_EMPTY_PATH) == 0) return true;
  // Linking a descriptor directly takes a privilege; its /proc name does not.
  if (errno != ENOENT && errno != EPERM) return Failed(failure);
  std::string own = "/proc/self/fd/" + std::to_string(fd);
  if (linkat(AT_FDCWD, own.c_str(), folder, name.c_str(),
             AT_SYMLINK_FOLLOW) != 0)
    return Failed(failure);
  return true;
}

}  // namespace files
