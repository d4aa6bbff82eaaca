#include "files/backup.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <new>
#include <string_view>

#include "files/access.h"
#include "files/io.h"
#include "files/new_file.h"
#include "platform/messages.h"

namespace files {
namespace {

// Copies everything `from` holds, from its start, to `to`: every byte,
// the ones after a NUL too.
bool CopyAll(int from, int to, Failure* failure) {
  constexpr size_t kBlock = 1 << 20;
  std::unique_ptr<char[]> block(new (std::nothrow) char[kBlock]);
  if (!block) return Failed(failure, ENOMEM);
  off_t offset = 0;
  for (;;) {
    size_t got;
    if (!ReadAt(from, block.get(), kBlock, offset, &got, failure)) return false;
    if (got == 0) return true;
    if (!WriteAll(to, std::string_view(block.get(), got), failure))
      return false;
    offset += static_cast<off_t>(got);
  }
}

// What an existing `name` means: an earlier backup of the day only when a
// run could have made it, that is a regular file of the file's owner or of
// root. A link, a folder, a FIFO or another user's file was put there by
// somebody else, and writing without a backup would lose the old bytes.
bool Existing(int folder, const std::string& name, const struct stat& old,
              Failure* failure) {
  struct stat existing;
  if (fstatat(folder, name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) != 0)
    return Failed(failure);
  if (S_ISREG(existing.st_mode) &&
      (existing.st_uid == old.st_uid || existing.st_uid == 0))
    return true;
  return Refused(failure, messages::kReasonBackupNameTaken);
}

// Gives the complete copy the name `name`, never replacing anything there:
// the error is EEXIST when the name is taken.
bool NameCopy(NewFile& copy, int folder, const std::string& name,
              Failure* failure) {
  // Unnamed until now: a link refuses a name that is taken.
  if (!copy.entry.named())
    return LinkDescriptor(copy.fd.get(), folder, name, failure);
  if (renameat2(folder, copy.entry.name().c_str(), folder, name.c_str(),
                RENAME_NOREPLACE) == 0) {
    copy.entry.Keep();
    return true;
  }
  // Some file systems cannot refuse to replace in a rename; a link can.
  if (errno != EINVAL) return Failed(failure);
  if (linkat(folder, copy.entry.name().c_str(), folder, name.c_str(), 0) != 0)
    return Failed(failure);
  return true;
}

// The backup as a flushed copy with the file's owner, mode and access ACL
// (only the owner's bits when `elsewhere`), named only when whole.
bool MakeCopy(int fd, const struct stat& old, int folder,
              const std::string& given_name, const std::string& name,
              bool elsewhere, OwnEntry* entry, Failure* failure) {
  NewFile copy = CreateNewFile(folder, given_name, old, failure);
  if (!copy.fd.valid() || !CopyAll(fd, copy.fd.get(), failure)) return false;
  if (fsync(copy.fd.get()) != 0) return Failed(failure);
  if (!SetAccess(copy.fd.get(), old, elsewhere ? -1 : fd, elsewhere, failure))
    return false;
  struct stat made;
  if (fstat(copy.fd.get(), &made) != 0) return Failed(failure);
  if (!NameCopy(copy, folder, name, failure)) {
    if (failure->error != EEXIST) return false;
    return Existing(folder, name, old, failure);
  }
  *entry = OwnEntry(folder, name, made);
  if (!copy.fd.Close()) return Failed(failure);
  return true;
}

}  // namespace

bool MakeBackup(int fd, const struct stat& old, int folder,
                const std::string& given_name, const std::string& name,
                bool elsewhere, OwnEntry* entry, Failure* failure) {
  struct stat existing;
  if (fstatat(folder, name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0)
    return Existing(folder, name, old, failure);
  if (errno != ENOENT) return Failed(failure);
  if (!elsewhere && old.st_nlink == 1) {
    if (LinkDescriptor(fd, folder, name, failure)) {
      *entry = OwnEntry(folder, name, old);
      struct stat now;
      // Two names exactly, the target's and the backup's: nobody linked
      // the file meanwhile.
      if (fstat(fd, &now) == 0 && now.st_nlink == 2) return true;
      *entry = OwnEntry();
    } else if (failure->error == EEXIST) {
      return Existing(folder, name, old, failure);
    }
  }
  return MakeCopy(fd, old, folder, given_name, name, elsewhere, entry,
                  failure);
}

}  // namespace files
