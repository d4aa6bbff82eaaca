#include "files/backup.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <new>
#include <string_view>

#include "files/descriptor.h"
#include "platform/messages.h"

namespace platform {
namespace {

bool WriteAll(int fd, std::string_view content) {
  size_t done = 0;
  while (done < content.size()) {
    ssize_t put = write(fd, content.data() + done, content.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put == 0) errno = ENOSPC;
    if (put <= 0) return false;
    done += static_cast<size_t>(put);
  }
  return true;
}

// Copies everything `from` holds, from its start, to `to`: every byte,
// the ones after a NUL too.
bool CopyAll(int from, int to) {
  constexpr size_t kBlock = 1 << 20;
  std::unique_ptr<char[]> block(new (std::nothrow) char[kBlock]);
  if (!block) {
    errno = ENOMEM;
    return false;
  }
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

// What an existing `name` means: an earlier backup of the day only when a
// run could have made it, that is a regular file of the file's owner or of
// root. A link, a folder, a FIFO or another user's file was put there by
// somebody else, and writing without a backup would lose the old bytes.
BackupResult Existing(int folder, const std::string& name,
                      const struct stat& old, std::string* reason) {
  struct stat existing;
  if (fstatat(folder, name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) != 0) {
    *reason = SystemReason(errno);
    return BackupResult::kFailed;
  }
  if (S_ISREG(existing.st_mode) &&
      (existing.st_uid == old.st_uid || existing.st_uid == 0))
    return BackupResult::kTaken;
  *reason = messages::kReasonBackupNameTaken;
  return BackupResult::kFailed;
}

BackupResult Failed(std::string* reason) {
  *reason = SystemReason(errno);
  return BackupResult::kFailed;
}

}  // namespace

BackupResult MakeBackup(int fd, const struct stat& old, int folder,
                        const std::string& given_name, const std::string& name,
                        bool elsewhere, OwnEntry* entry, std::string* reason) {
  struct stat existing;
  if (fstatat(folder, name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0)
    return Existing(folder, name, old, reason);
  if (errno != ENOENT) return Failed(reason);
  if (!elsewhere && old.st_nlink == 1) {
    if (LinkDescriptor(fd, folder, name)) {
      *entry = OwnEntry(folder, name, old);
      struct stat now;
      // Two names exactly, the target's and the backup's: nobody linked
      // the file meanwhile.
      if (fstat(fd, &now) == 0 && now.st_nlink == 2) return BackupResult::kMade;
      *entry = OwnEntry();
    } else if (errno == EEXIST) {
      return Existing(folder, name, old, reason);
    }
  }
  NewFile copy = CreateNewFile(folder, given_name, &old);
  if (!copy.fd.valid() || !CopyAll(fd, copy.fd.get()) ||
      fsync(copy.fd.get()) != 0)
    return Failed(reason);
  if (int error = SetAccess(copy.fd.get(), &old, elsewhere ? -1 : fd,
                            elsewhere)) {
    *reason = SystemReason(error);
    return BackupResult::kFailed;
  }
  struct stat made;
  if (fstat(copy.fd.get(), &made) != 0) return Failed(reason);
  if (!copy.entry.named()) {
    // Unnamed until now: a link refuses a name that is taken.
    if (!LinkDescriptor(copy.fd.get(), folder, name))
      return errno == EEXIST ? Existing(folder, name, old, reason)
                             : Failed(reason);
  } else if (renameat2(folder, copy.entry.name().c_str(), folder, name.c_str(),
                       RENAME_NOREPLACE) == 0) {
    copy.entry.Keep();
  } else {
    // Some file systems cannot refuse to replace in a rename; a link can.
    if (errno == EEXIST) return Existing(folder, name, old, reason);
    if (errno != EINVAL) return Failed(reason);
    if (linkat(folder, copy.entry.name().c_str(), folder, name.c_str(), 0) !=
        0)
      return errno == EEXIST ? Existing(folder, name, old, reason)
                             : Failed(reason);
  }
  *entry = OwnEntry(folder, name, made);
  if (!copy.fd.Close()) return Failed(reason);
  return BackupResult::kMade;
}

}  // namespace platform
