#include "platform/posix/backup.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <new>
#include <string_view>

#include "platform/posix/descriptor.h"

namespace platform {
namespace {

bool WriteAll(int fd, std::string_view content) {
  size_t done = 0;
  while (done < content.size()) {
    ssize_t put = write(fd, content.data() + done, content.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    done += static_cast<size_t>(put);
  }
  return true;
}

// Copies everything `from` holds, from its start, to `to`.
bool CopyAll(int from, int to) {
  constexpr size_t kBlock = 1 << 20;
  std::unique_ptr<char[]> block(new (std::nothrow) char[kBlock]);
  if (!block) return false;
  off_t offset = 0;
  for (;;) {
    ssize_t got = pread(from, block.get(), kBlock, offset);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) return true;
    if (!WriteAll(to, std::string_view(block.get(), static_cast<size_t>(got))))
      return false;
    offset += got;
  }
}

// A hard link named `name` in `folder` to the file open as `fd`: through the
// descriptor, so it is the locked file, whatever its name is now.
bool LinkDescriptor(int fd, int folder, const std::string& name) {
  if (linkat(fd, "", folder, name.c_str(), AT_EMPTY_PATH) == 0) return true;
  // Linking a descriptor directly takes a privilege; its /proc name does not.
  if (errno != ENOENT && errno != EPERM) return false;
  std::string own = "/proc/self/fd/" + std::to_string(fd);
  return linkat(AT_FDCWD, own.c_str(), folder, name.c_str(),
                AT_SYMLINK_FOLLOW) == 0;
}

}  // namespace

BackupResult MakeBackup(int fd, const struct stat& old, int folder,
                        const std::string& given_name, const std::string& name,
                        OwnEntry* entry) {
  struct stat existing;
  if (fstatat(folder, name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0)
    return BackupResult::kTaken;
  if (errno != ENOENT) return BackupResult::kFailed;
  if (old.st_nlink == 1) {
    if (LinkDescriptor(fd, folder, name)) {
      *entry = OwnEntry(folder, name);
      struct stat now;
      // Two names exactly, the target's and the backup's: nobody linked
      // the file meanwhile.
      if (fstat(fd, &now) == 0 && now.st_nlink == 2) return BackupResult::kMade;
      *entry = OwnEntry();
    } else if (errno == EEXIST) {
      return BackupResult::kTaken;
    }
  }
  OwnEntry copy_entry;
  Descriptor copy = CreateTemporary(folder, given_name, &copy_entry);
  if (!copy.valid() || !CopyAll(fd, copy.get()) || fsync(copy.get()) != 0 ||
      fchmod(copy.get(), NewMode(copy.get(), old)) != 0 || !copy.Close())
    return BackupResult::kFailed;
  if (renameat2(folder, copy_entry.name().c_str(), folder, name.c_str(),
                RENAME_NOREPLACE) != 0) {
    // Some file systems cannot refuse to replace in a rename; a link can.
    if (errno == EEXIST) return BackupResult::kTaken;
    if (errno != EINVAL) return BackupResult::kFailed;
    if (linkat(folder, copy_entry.name().c_str(), folder, name.c_str(), 0) !=
        0)
      return errno == EEXIST ? BackupResult::kTaken : BackupResult::kFailed;
  } else {
    copy_entry.Keep();
  }
  *entry = OwnEntry(folder, name);
  return BackupResult::kMade;
}

}  // namespace platform
