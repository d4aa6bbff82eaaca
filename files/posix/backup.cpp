#include "files/posix/backup.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <new>
#include <string_view>
#include <utility>

#include "files/backup_names.h"
#include "files/posix/access.h"
#include "files/posix/descriptor.h"
#include "files/posix/entries.h"
#include "files/posix/io.h"
#include "files/posix/new_file.h"
#include "files/posix/path_walk.h"
#include "platform/messages.h"

namespace files {
namespace {

// The mark a privileged run leaves on a backup copy it made: the folder it
// made it in, by device and inode number, and the name it gave it. Only a
// process with CAP_SYS_ADMIN may set or even read an attribute of the
// "trusted." namespace, so a file that carries the mark was made by such a
// run under this very name, whoever owns it or moved it since.
constexpr const char* kBackupMark = "trusted.zeilomat.backup";

std::string MarkFor(const struct stat& folder, const std::string& name) {
  return std::to_string(folder.st_dev) + ":" + std::to_string(folder.st_ino) +
         "/" + name;
}

// Marks the copy `fd` as the backup `name` in `folder`. Where that cannot
// be done (no such privilege, a file system without the namespace), the
// copy goes unmarked, which only means a later run does not take it for an
// earlier backup.
void Mark(int fd, const struct stat& folder, const std::string& name) {
  std::string mark = MarkFor(folder, name);
  fsetxattr(fd, kBackupMark, mark.data(), mark.size(), 0);
}

// Whether `name` in `folder` is a regular file that carries the mark of a
// backup made under that name in that folder.
bool Marked(int folder, const struct stat& folder_status,
            const std::string& name) {
  Descriptor entry(
      openat(folder, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  struct stat status;
  if (!entry.valid() || fstat(entry.get(), &status) != 0 ||
      !S_ISREG(status.st_mode))
    return false;
  std::string expected = MarkFor(folder_status, name);
  std::string mark(expected.size() + 1, '\0');
  // The entry itself, through its descriptor: the name may change.
  std::string own = "/proc/self/fd/" + std::to_string(entry.get());
  ssize_t got = getxattr(own.c_str(), kBackupMark, mark.data(), mark.size());
  return got >= 0 && static_cast<size_t>(got) == expected.size() &&
         mark.compare(0, expected.size(), expected) == 0;
}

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

// What an existing entry `existing` means in a folder that only the file's
// owner and root may write: an earlier backup of the day only when a run
// could have made it, that is a regular file of the file's owner or of
// root. A link,
// a folder, a FIFO or another user's file was put there by somebody else,
// and writing without a backup would lose the old bytes.
bool RunCouldHaveMade(const struct stat& existing, const struct stat& old) {
  return S_ISREG(existing.st_mode) &&
         (existing.st_uid == old.st_uid || existing.st_uid == 0);
}

// An existing `name` there: an earlier backup (see RunCouldHaveMade),
// named in `kept`, or the failure.
bool Existing(int folder, const std::string& name, const struct stat& old,
              std::string* kept, Failure* failure) {
  struct stat existing;
  if (fstatat(folder, name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) != 0)
    return Failed(failure);
  if (RunCouldHaveMade(existing, old)) {
    *kept = name;
    return true;
  }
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

// A flushed copy of `fd` with the file's owner, mode and access ACL (only
// the owner's bits when `elsewhere`), still without its final name.
NewFile CompleteCopy(int fd, const struct stat& old, int folder,
                     const std::string& given_name, bool elsewhere,
                     Failure* failure) {
  NewFile copy = CreateNewFile(folder, given_name, old, failure);
  if (!copy.fd.valid() || !CopyAll(fd, copy.fd.get(), failure))
    return NewFile();
  if (fsync(copy.fd.get()) != 0) {
    Failed(failure);
    return NewFile();
  }
  if (!SetAccess(copy.fd.get(), old, elsewhere ? -1 : fd, elsewhere, failure))
    return NewFile();
  return copy;
}

// Gives the complete copy the name `name`, marked as the backup of that
// name, and records it in `entry`. The error is EEXIST when the name is
// taken; the copy can then take another.
bool NameMarkedCopy(NewFile& copy, int folder, const struct stat& folder_status,
                    const std::string& name, OwnEntry* entry,
                    Failure* failure) {
  Mark(copy.fd.get(), folder_status, name);
  struct stat made;
  if (fstat(copy.fd.get(), &made) != 0) return Failed(failure);
  if (!NameCopy(copy, folder, name, failure)) return false;
  *entry = OwnEntry(folder, name, made);
  if (!copy.fd.Close()) return Failed(failure);
  return true;
}

// In a folder that only the file's owner (and root) may write: a copy
// under `name`, or the earlier backup found there (see Existing).
bool MakeCopy(int fd, const struct stat& old, int folder,
              const struct stat& folder_status, const std::string& given_name,
              const std::string& name, bool elsewhere, OwnEntry* entry,
              std::string* kept, Failure* failure) {
  NewFile copy = CompleteCopy(fd, old, folder, given_name, elsewhere, failure);
  if (!copy.fd.valid()) return false;
  if (NameMarkedCopy(copy, folder, folder_status, name, entry, failure))
    return true;
  if (failure->error != EEXIST) return false;
  return Existing(folder, name, old, kept, failure);
}

// In a folder that others may write, who owns what stands under a name
// does not tell who put it there: only a backup marked as made under that
// name counts as an earlier one. Anything else keeps its name, and the
// copy takes the first free one of the numbered names after it.
bool MakeCopyAmongOthers(int fd, const struct stat& old, int folder,
                         const struct stat& folder_status,
                         const std::string& given_name,
                         const std::string& name, bool read_whole,
                         bool elsewhere, OwnEntry* entry, std::string* kept,
                         Failure* failure) {
  NewFile copy;
  for (int number = 0; number <= kFurtherNames; ++number) {
    std::string candidate = BackupCandidate(name, number, read_whole);
    struct stat existing;
    if (fstatat(folder, candidate.c_str(), &existing, AT_SYMLINK_NOFOLLOW) ==
        0) {
      if (Marked(folder, folder_status, candidate)) {
        *kept = candidate;
        return true;
      }
      continue;
    }
    if (errno != ENOENT) return Failed(failure);
    if (!copy.fd.valid()) {
      copy = CompleteCopy(fd, old, folder, given_name, elsewhere, failure);
      if (!copy.fd.valid()) return false;
    }
    if (NameMarkedCopy(copy, folder, folder_status, candidate, entry, failure))
      return true;
    if (failure->error != EEXIST) return false;
    // Taken in the meantime.
    if (Marked(folder, folder_status, candidate)) {
      *kept = candidate;
      return true;
    }
  }
  return Refused(failure, messages::kReasonBackupNameTaken);
}

// In a folder read whole, a backup of the day made under the day's name
// itself, without the "~" (as runs made it before they added one), still
// counts as the day's: in a folder only the file's owner and root may
// write, a regular file of either; in one that others may write, a backup
// marked as made under that name or a numbered one after it. One that is
// there is named in `kept`; anything else under those names is left alone.
// False only when a name cannot be looked at.
bool EarlierWithoutMark(int folder, const struct stat& folder_status,
                        const std::string& name, const struct stat& old,
                        bool shared, std::string* kept, Failure* failure) {
  for (int number = 0; number <= (shared ? kFurtherNames : 0); ++number) {
    std::string candidate = BackupCandidate(name, number, false);
    struct stat existing;
    if (fstatat(folder, candidate.c_str(), &existing, AT_SYMLINK_NOFOLLOW) !=
        0) {
      if (errno == ENOENT) return true;
      return Failed(failure);
    }
    if (shared ? Marked(folder, folder_status, candidate)
               : RunCouldHaveMade(existing, old)) {
      *kept = candidate;
      return true;
    }
  }
  return true;
}

}  // namespace

bool MakeNumberedBackup(int fd, const struct stat& old, int folder,
                        const std::string& given_name, const std::string& name,
                        bool read_whole, bool elsewhere, OwnEntry* entry,
                        Failure* failure) {
  struct stat folder_status;
  if (fstat(folder, &folder_status) != 0) return Failed(failure);
  // A number counts in either form, with "~" or without (as runs made it
  // before the folder's backups got their "~").
  int highest = 0;
  for (int number = 1; number <= kFurtherNames; ++number)
    for (bool tilde : {false, true})
      if (OpenCountingBackup(folder, BackupCandidate(name, number, tilde),
                             old.st_uid)
              .valid())
        highest = number;
  // A hard link where MakeBackup would make one, else a copy.
  bool link = !elsewhere && old.st_nlink == 1 &&
              !OthersMayWrite(folder_status, old.st_uid);
  NewFile copy;
  for (int number = highest + 1; number <= kFurtherNames; ++number) {
    std::string candidate = BackupCandidate(name, number, read_whole);
    if (link) {
      if (LinkDescriptor(fd, folder, candidate, failure)) {
        *entry = OwnEntry(folder, candidate, old);
        struct stat now;
        if (fstat(fd, &now) == 0 && now.st_nlink == 2) return true;
        // Linked meanwhile by somebody else: a copy after all.
        *entry = OwnEntry();
        link = false;
      } else if (failure->error == EEXIST) {
        continue;
      } else {
        link = false;
      }
    }
    if (!copy.fd.valid()) {
      copy = CompleteCopy(fd, old, folder, given_name, elsewhere, failure);
      if (!copy.fd.valid()) return false;
    }
    if (NameMarkedCopy(copy, folder, folder_status, candidate, entry,
                       failure))
      return true;
    if (failure->error != EEXIST) return false;
  }
  return Refused(failure, messages::kReasonBackupNameTaken);
}

Descriptor OpenCountingBackup(int folder, const std::string& name,
                              uid_t owner) {
  struct stat before;
  if (fstatat(folder, name.c_str(), &before, AT_SYMLINK_NOFOLLOW) != 0 ||
      !S_ISREG(before.st_mode))
    return Descriptor();
  Descriptor fd(openat(folder, name.c_str(),
                       O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY |
                           O_CLOEXEC));
  struct stat status, folder_status;
  if (!fd.valid() || fstat(fd.get(), &status) != 0 ||
      !SameFile(before, status) || fstat(folder, &folder_status) != 0)
    return Descriptor();
  // A run's backup is the target owner's file, whoever made it (a copy
  // gets the old file's owner): a file of root's beside another user's
  // target was put there, not made by a run.
  if (!OthersMayWrite(folder_status, owner))
    return status.st_uid == owner ? std::move(fd) : Descriptor();
  std::string expected = MarkFor(folder_status, name);
  std::string mark(expected.size() + 1, '\0');
  ssize_t got = fgetxattr(fd.get(), kBackupMark, mark.data(), mark.size());
  bool marked = got >= 0 && static_cast<size_t>(got) == expected.size() &&
                mark.compare(0, expected.size(), expected) == 0;
  return marked ? std::move(fd) : Descriptor();
}

bool MakeBackup(int fd, const struct stat& old, int folder,
                const std::string& given_name, const std::string& day_name,
                bool read_whole, bool elsewhere, OwnEntry* entry,
                std::string* kept, Failure* failure) {
  // The day's name is never cut short (backup_names.h).
  if (day_name.size() > kNameMax) return Failed(failure, ENAMETOOLONG);
  struct stat folder_status;
  if (fstat(folder, &folder_status) != 0) return Failed(failure);
  bool shared = OthersMayWrite(folder_status, old.st_uid);
  if (read_whole) {
    if (!EarlierWithoutMark(folder, folder_status, day_name, old, shared,
                            kept, failure))
      return false;
    if (!kept->empty()) return true;
  }
  if (shared)
    return MakeCopyAmongOthers(fd, old, folder, folder_status, given_name,
                               day_name, read_whole, elsewhere, entry, kept,
                               failure);
  const std::string name = BackupCandidate(day_name, 0, read_whole);
  struct stat existing;
  if (fstatat(folder, name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0)
    return Existing(folder, name, old, kept, failure);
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
      return Existing(folder, name, old, kept, failure);
    }
  }
  return MakeCopy(fd, old, folder, folder_status, given_name, name, elsewhere,
                  entry, kept, failure);
}

}  // namespace files
