#include "files/posix_file_system.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <thread>
#include <utility>

#include "files/backup.h"
#include "files/descriptor.h"
#include "files/new_file.h"
#include "files/path_walk.h"
#include "platform/exception.h"
#include "platform/messages.h"

namespace platform {
namespace {

using Deadline = std::chrono::steady_clock::time_point;

bool Passed(Deadline deadline) {
  return std::chrono::steady_clock::now() >= deadline;
}

// Takes `operation` (LOCK_SH or LOCK_EX), waiting until `deadline` for
// whoever holds a lock that stands in the way.
bool Lock(int fd, int operation, Deadline deadline) {
  std::chrono::milliseconds pause(1);
  for (;;) {
    if (flock(fd, operation | LOCK_NB) == 0) return true;
    if (errno != EWOULDBLOCK && errno != EINTR) return false;
    if (Passed(deadline)) return false;
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::milliseconds(20));
  }
}

// Walks `path`, opens the regular file it names and locks it. Anything but
// a regular file is refused before it is opened, since opening some devices
// does something (a watchdog starts counting, a tape rewinds); O_NONBLOCK
// still keeps a FIFO swapped in at the last moment from blocking the open.
// A run that replaced the file while we waited for it has left us its old
// copy, which nobody will look at again: then the path is walked anew, so
// that we never read, and later replace, content already replaced. On
// failure `reason` tells why.
bool OpenLockedFile(const std::string& path, int operation, Deadline deadline,
                    LockedFile* locked, std::string* reason) {
  for (;;) {
    WalkedPath walked;
    WalkResult result = WalkPath(path, Privileged(), &walked);
    if (result != WalkResult::kFound) {
      *reason = result == WalkResult::kMissing ? SystemReason(ENOENT)
                                               : walked.reason;
      return false;
    }
    if (!S_ISREG(walked.status.st_mode)) {
      *reason = messages::kReasonNotRegular;
      return false;
    }
    Descriptor fd(openat(walked.folder.get(), walked.name.c_str(),
                         O_RDONLY | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW |
                             O_CLOEXEC));
    struct stat status;
    if (fd.valid() && fstat(fd.get(), &status) == 0 &&
        SameFile(status, walked.status)) {
      if (!Lock(fd.get(), operation, deadline)) {
        *reason = errno == EWOULDBLOCK || errno == EINTR ? messages::kReasonLockHeld
                                                          : SystemReason(errno);
        return false;
      }
      if (NamedFile(walked.folder.get(), walked.name, status)) {
        locked->walked = std::move(walked);
        locked->fd = std::move(fd);
        return true;
      }
    } else if (!fd.valid() && errno != ENOENT) {
      *reason = SystemReason(errno);
      return false;
    }
    if (Passed(deadline)) {
      *reason = messages::kReasonPathChanged;
      return false;
    }
    // Somebody else is replacing the file just now; give them a moment.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// A read stops at the first NUL, where the text ends, and never goes
// further than the size the file had when it was locked and this margin:
// enough for the files of /proc, which say 0 and still hold text, and
// little enough that a file somebody keeps appending to ends the read
// soon, with the read error.
constexpr size_t kReadMargin = size_t{16} << 20;
// A piece read at a time, so that memory follows the text found so far
// and not the size the file claims (a sparse file claims any).
constexpr size_t kReadPiece = size_t{4} << 20;

// The file's text, from its start to its first NUL or its end, in memory
// that the read alone fills.
FileBytes ReadText(int fd, const std::string& path) {
  struct stat status;
  if (fstat(fd, &status) != 0) throw ReadFailed(path, SystemReason(errno));
  size_t claimed = static_cast<size_t>(status.st_size);
  size_t limit = claimed + kReadMargin;
  try {
    // One byte more than claimed, so that the end shows without more room.
    // Only what is read takes memory; a claim the system cannot even set
    // aside room for is read into room that grows.
    FileBytes text;
    try {
      text = FileBytes(claimed + 1);
    } catch (const std::bad_alloc&) {
      text = FileBytes(kReadMargin);
    }
    size_t done = 0;
    for (;;) {
      if (done == text.capacity()) {
        if (done > limit) throw ReadFailed(path, messages::kReasonTooLarge);
        FileBytes more(std::min(text.capacity() * 2, limit + 1));
        std::copy(text.data(), text.data() + done, more.data());
        text = std::move(more);
      }
      size_t piece = std::min(kReadPiece, text.capacity() - done);
      ssize_t got =
          pread(fd, text.data() + done, piece, static_cast<off_t>(done));
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) throw ReadFailed(path, SystemReason(errno));
      if (got == 0) break;
      const void* nul = std::memchr(text.data() + done, '\0',
                                    static_cast<size_t>(got));
      if (nul != nullptr) {
        done = static_cast<size_t>(static_cast<const char*>(nul) - text.data());
        break;
      }
      done += static_cast<size_t>(got);
    }
    if (done > limit) throw ReadFailed(path, messages::kReasonTooLarge);
    text.Shrink(done);
    return text;
  } catch (const std::bad_alloc&) {
    throw ReadFailed(path, messages::kReasonTooLarge);
  }
}

std::string FolderPart(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool SameFolder(int a, int b) {
  struct stat first, second;
  return fstat(a, &first) == 0 && fstat(b, &second) == 0 &&
         SameFile(first, second);
}

// Gives the complete new file the name `name` in `folder`, where the file
// `old` stood when it was last looked at. Where the file system can, the
// two names are exchanged in one step and then checked: the temporary name
// must now hold `old`; otherwise the names are exchanged back. Elsewhere
// the name is checked and then replaced, which leaves a moment between the
// two.
void TakeName(NewFile& file, int folder, const std::string& name,
              const struct stat& old, const std::string& shown_path) {
  struct stat made;
  NameNewFile(file, folder, name, &made, shown_path);
  const char* temporary = file.entry.name().c_str();
  if (renameat2(folder, temporary, folder, name.c_str(), RENAME_EXCHANGE) !=
      0) {
    if (errno != EINVAL) throw CreateFailed(shown_path, SystemReason(errno));
    if (!NamedFile(folder, name, old))
      throw CreateFailed(shown_path, messages::kReasonPathChanged);
    if (renameat(folder, temporary, folder, name.c_str()) != 0)
      throw CreateFailed(shown_path, SystemReason(errno));
    file.entry.Keep();
    return;
  }
  // At the moment of the exchange the name held our file; what stood there
  // instead of the locked file goes back, and our file, back under its
  // temporary name, goes with the throw.
  if (!NamedFile(folder, file.entry.name(), old)) {
    renameat2(folder, temporary, folder, name.c_str(), RENAME_EXCHANGE);
    throw CreateFailed(shown_path, messages::kReasonPathChanged);
  }
  file.entry.Keep();
  // The old file now has the temporary name, which goes; the backup, or
  // the old file's other names, keep it.
  OwnEntry old_name(folder, file.entry.name(), old);
}

// Puts `content` in the place of the locked file, keeping the old one as
// `backup_path` first when that is not empty. `path` is the path as given.
void ReplaceLocked(const std::string& path, const LockedFile& locked,
                   const Content& content, const std::string& backup_path) {
  const WalkedPath& walked = locked.walked;
  // A file or a folder we may not write is the target's fault, said before
  // anything is made.
  struct stat old;
  if (fstat(locked.fd.get(), &old) != 0 ||
      faccessat(walked.folder.get(), walked.name.c_str(), W_OK, AT_EACCESS) !=
          0 ||
      faccessat(walked.folder.get(), ".", W_OK | X_OK, AT_EACCESS) != 0)
    throw CreateFailed(path, SystemReason(errno));
  // The backup belongs beside the path as given, in the folder held for it;
  // a name whose date went into the folder part (a name under four bytes)
  // would be somewhere else.
  std::string folder = FolderPart(path);
  if (!backup_path.empty() && FolderPart(backup_path) != folder)
    throw CreateFailed(backup_path, messages::kReasonBackupElsewhere);
  bool elsewhere =
      !SameFolder(walked.folder.get(), walked.given_folder.get());

  // The backup first: a run killed after it has kept the old bytes, which
  // are still the target's, under the day's name.
  OwnEntry backup;
  std::string reason;
  if (!backup_path.empty() &&
      MakeBackup(locked.fd.get(), old, walked.given_folder.get(),
                 walked.given_name, backup_path.substr(folder.size()),
                 elsewhere, &backup, &reason) == BackupResult::kFailed)
    throw CreateFailed(backup_path, reason);
  NewFile file =
      WriteNewFile(walked.folder.get(), walked.name, &old, content, path);
  // Whoever may write a folder on the path may have put something else
  // under a name on it by now. The new content takes the name only while
  // the path as given still leads to the file we locked (a target whose
  // folder was moved away is no longer the file that was asked for), and
  // while that file is the name in the held folder (see TakeName).
  WalkedPath again;
  if (WalkPath(path, Privileged(), &again) != WalkResult::kFound ||
      !SameFile(again.status, old))
    throw CreateFailed(path, again.reason.empty()
                                 ? std::string(messages::kReasonPathChanged)
                                 : again.reason);
  if (int error = SetAccess(file.fd.get(), &old, locked.fd.get(), false))
    throw CreateFailed(path, SystemReason(error));
  TakeName(file, walked.folder.get(), walked.name, old, path);
  backup.Keep();
  // One flush makes the backup and the new name lasting together: a
  // journal keeps the two changes of one folder in the order they were
  // made. A backup in another folder (beside a link) needs that folder's.
  SyncFolder(walked.folder.get());
  if (!backup_path.empty() && elsewhere)
    SyncFolder(walked.given_folder.get());
}

class PosixUpdateFile : public UpdateFile {
 public:
  PosixUpdateFile(std::string path, LockedFile locked)
      : path_(std::move(path)), locked_(std::move(locked)) {}

  FileBytes ReadAll() override { return ReadText(locked_.fd.get(), path_); }

  void Replace(const Content& content,
               const std::string& backup_path) override {
    ReplaceLocked(path_, locked_, content, backup_path);
  }

 private:
  std::string path_;
  LockedFile locked_;
};

}  // namespace

void PosixFileSystem::StartRun() { wait_left_ = lock_wait_; }

bool PosixFileSystem::OpenLocked(const std::string& path, int operation,
                                 LockedFile* locked, std::string* reason) {
  auto start = std::chrono::steady_clock::now();
  bool opened = OpenLockedFile(path, operation, start + wait_left_, locked,
                               reason);
  auto spent = std::chrono::steady_clock::now() - start;
  wait_left_ = spent < wait_left_
                   ? std::chrono::duration_cast<std::chrono::milliseconds>(
                         wait_left_ - spent)
                   : std::chrono::milliseconds(0);
  return opened;
}

std::string PosixFileSystem::ReadFile(const std::string& path) {
  LockedFile locked;
  std::string reason;
  if (!OpenLocked(path, LOCK_SH, &locked, &reason))
    throw OpenFailed(path, reason);
  return std::string(ReadText(locked.fd.get(), path).view());
}

std::unique_ptr<UpdateFile> PosixFileSystem::OpenForUpdate(
    const std::string& path) {
  LockedFile locked;
  std::string reason;
  if (!OpenLocked(path, LOCK_EX, &locked, &reason))
    throw OpenFailed(path, reason);
  return std::make_unique<PosixUpdateFile>(path, std::move(locked));
}

void PosixFileSystem::WriteFile(const std::string& path,
                                std::string_view content) {
  WalkedPath walked;
  WalkResult result = WalkPath(path, Privileged(), &walked);
  if (result == WalkResult::kMissing) {
    NewFile file = WriteNewFile(walked.folder.get(), walked.name, nullptr,
                                WholeContent(content), path);
    if (int error = SetAccess(file.fd.get(), nullptr, -1, false))
      throw CreateFailed(path, SystemReason(error));
    struct stat made;
    NameNewFile(file, walked.folder.get(), walked.name, &made, path);
    if (renameat2(walked.folder.get(), file.entry.name().c_str(),
                  walked.folder.get(), walked.name.c_str(),
                  RENAME_NOREPLACE) != 0)
      throw CreateFailed(path, SystemReason(errno));
    file.entry.Keep();
    SyncFolder(walked.folder.get());
    return;
  }
  if (result != WalkResult::kFound) throw CreateFailed(path, walked.reason);
  LockedFile locked;
  std::string reason;
  if (!OpenLocked(path, LOCK_EX, &locked, &reason))
    throw CreateFailed(path, reason);
  ReplaceLocked(path, locked, WholeContent(content), {});
}

}  // namespace platform
