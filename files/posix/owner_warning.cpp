#include "files/posix/owner_warning.h"

#include <sys/stat.h>
#include <unistd.h>

#include "files/posix/path_walk.h"
#include "platform/messages.h"

namespace files {
namespace {

// The folder open as `fd`, as a path to show, or empty when the system
// cannot tell it.
std::string FolderPath(int fd) {
  std::string own = "/proc/self/fd/" + std::to_string(fd);
  char path[4096];
  ssize_t size = readlink(own.c_str(), path, sizeof path);
  if (size <= 0 || static_cast<size_t>(size) == sizeof path) return {};
  return std::string(path, static_cast<size_t>(size));
}

}  // namespace

std::string OwnerWarning(const LockedFile& locked) {
  struct stat file, folder;
  if (fstat(locked.fd.get(), &file) != 0 ||
      fstat(locked.walked.folder.get(), &folder) != 0)
    return {};
  if (file.st_uid == 0 || file.st_uid == geteuid() ||
      file.st_uid == folder.st_uid ||
      (folder.st_mode & (S_IWGRP | S_IWOTH)) == 0 || !Privileged())
    return {};
  return messages::WarningForeignOwner(
      file.st_uid, FolderPath(locked.walked.folder.get()), folder.st_uid);
}

}  // namespace files
