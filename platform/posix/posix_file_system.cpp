#include "platform/posix/posix_file_system.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <new>
#include <thread>
#include <utility>

#include "platform/exception.h"
#include "platform/posix/backup.h"
#include "platform/posix/descriptor.h"
#include "platform/posix/new_file.h"
#include "platform/posix/path_walk.h"

namespace platform {
namespace {

using Deadline = std::chrono::steady_clock::time_point;

Deadline DeadlineIn(std::chrono::milliseconds wait) {
  return std::chrono::steady_clock::now() + wait;
}

bool Passed(Deadline deadline) {
  return std::chrono::steady_clock::now() >= deadline;
}

// Root walks paths under the safe rule; anyone else can gain nothing by a
// link they could not follow themselves.
bool WalkSafely() { return geteuid() == 0; }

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

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether `name` in `folder` still is the regular file `status` describes.
bool StillNamed(int folder, const std::string& name,
                const struct stat& status) {
  struct stat now;
  return fstatat(folder, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
         S_ISREG(now.st_mode) && SameFile(now, status);
}

struct LockedFile {
  WalkedPath walked;
  Descriptor fd;  // open for reading, holding the lock
};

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
    WalkResult result = WalkPath(path, WalkSafely(), &walked);
    if (result != WalkResult::kFound) {
      *reason =
          result == WalkResult::kMissing ? SystemReason(ENOENT) : walked.reason;
      return false;
    }
    if (!S_ISREG(walked.status.st_mode)) {
      *reason = kReasonNotRegular;
      return false;
    }
    Descriptor fd(openat(walked.folder.get(), walked.name.c_str(),
                         O_RDONLY | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW |
                             O_CLOEXEC));
    struct stat status;
    if (fd.valid() && fstat(fd.get(), &status) == 0 &&
        SameFile(status, walked.status)) {
      if (!Lock(fd.get(), operation, deadline)) {
        *reason = errno == EWOULDBLOCK || errno == EINTR ? kReasonLockHeld
                                                         : SystemReason(errno);
        return false;
      }
      if (StillNamed(walked.folder.get(), walked.name, status)) {
        locked->walked = std::move(walked);
        locked->fd = std::move(fd);
        return true;
      }
    } else if (!fd.valid() && errno != ENOENT) {
      *reason = SystemReason(errno);
      return false;
    }
    if (Passed(deadline)) {
      *reason = kReasonPathChanged;
      return false;
    }
    // Somebody else is replacing the file just now; give them a moment.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// The whole file as text, read to its end whatever size it reports: some
// files (those of /proc, for one) say 0 and still hold text.
std::string ReadWholeText(int fd, const std::string& path) {
  struct stat status;
  if (fstat(fd, &status) != 0) throw ReadFailed(path, SystemReason(errno));
  std::string text;
  try {
    // One byte more than reported, so that the end shows without a second
    // buffer.
    text.resize(static_cast<size_t>(status.st_size) + 1);
    size_t done = 0;
    for (;;) {
      if (done == text.size()) text.resize(text.size() * 2);
      ssize_t got = pread(fd, text.data() + done, text.size() - done,
                          static_cast<off_t>(done));
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) throw ReadFailed(path, SystemReason(errno));
      if (got == 0) break;
      done += static_cast<size_t>(got);
    }
    text.resize(done);
  } catch (const std::bad_alloc&) {
    throw ReadFailed(path, kReasonTooLarge);
  }
  return text;
}

// Reads up to `size` bytes from the start of the file into `data`; fewer
// only at the file's end.
size_t ReadStart(int fd, char* data, size_t size, const std::string& path) {
  size_t done = 0;
  while (done < size) {
    ssize_t got = pread(fd, data + done, size - done, static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw ReadFailed(path, SystemReason(errno));
    if (got == 0) break;
    done += static_cast<size_t>(got);
  }
  return done;
}

// The whole file, read into memory that is not cleared first, since the
// read overwrites every byte of it anyway. A file that does not hold
// exactly the size it reports is read the slower way, to its end.
FileBytes ReadWhole(int fd, const std::string& path) {
  try {
    struct stat status;
    if (fstat(fd, &status) != 0) throw ReadFailed(path, SystemReason(errno));
    size_t size = static_cast<size_t>(status.st_size);
    FileBytes content(size);
    char beyond;
    if (ReadStart(fd, content.data(), size, path) == size &&
        pread(fd, &beyond, 1, static_cast<off_t>(size)) == 0)
      return content;
    std::string text = ReadWholeText(fd, path);
    FileBytes exact(text.size());
    std::copy(text.begin(), text.end(), exact.data());
    return exact;
  } catch (const std::bad_alloc&) {
    throw ReadFailed(path, kReasonTooLarge);
  }
}

std::string FolderPart(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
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
    throw CreateFailed(backup_path, kReasonBackupElsewhere);

  // The backup first: a run killed after it has kept the old bytes, which
  // are still the target's, under the day's name.
  OwnEntry backup;
  if (!backup_path.empty() &&
      MakeBackup(locked.fd.get(), old, walked.given_folder.get(),
                 walked.given_name, backup_path.substr(folder.size()),
                 &backup) == BackupResult::kFailed)
    throw CreateFailed(backup_path, SystemReason(errno));
  NewFile temporary =
      WriteTemporary(walked.folder.get(), walked.name, content, path);
  // Whoever may write a folder on the path may have put something else
  // under a name on it by now. The new content takes the name only while
  // the path as given still leads to the file we locked (a target whose
  // folder was moved away is no longer the file that was asked for), and
  // while that file is the name in the held folder.
  WalkedPath again;
  if (WalkPath(path, WalkSafely(), &again) != WalkResult::kFound ||
      !SameFile(again.status, old))
    throw CreateFailed(path, again.reason.empty()
                                 ? std::string(kReasonPathChanged)
                                 : again.reason);
  FinishNewFile(temporary, &old, path);
  if (!StillNamed(walked.folder.get(), walked.name, old))
    throw CreateFailed(path, kReasonPathChanged);
  if (renameat(walked.folder.get(), temporary.entry.name().c_str(),
               walked.folder.get(), walked.name.c_str()) != 0)
    throw CreateFailed(path, SystemReason(errno));
  temporary.entry.Keep();
  backup.Keep();
  // One flush makes the backup and the new name lasting together: a
  // journal keeps the two changes of one folder in the order they were
  // made. A backup in another folder (beside a link) needs that folder's.
  SyncFolder(walked.folder.get());
  struct stat folder_status, given_status;
  if (!backup_path.empty() &&
      (fstat(walked.folder.get(), &folder_status) != 0 ||
       fstat(walked.given_folder.get(), &given_status) != 0 ||
       !SameFile(folder_status, given_status)))
    SyncFolder(walked.given_folder.get());
}

class PosixUpdateFile : public UpdateFile {
 public:
  PosixUpdateFile(std::string path, LockedFile locked)
      : path_(std::move(path)), locked_(std::move(locked)) {}

  FileBytes ReadAll() override { return ReadWhole(locked_.fd.get(), path_); }

  void Replace(const Content& content,
               const std::string& backup_path) override {
    ReplaceLocked(path_, locked_, content, backup_path);
  }

 private:
  std::string path_;
  LockedFile locked_;
};

}  // namespace

std::string PosixFileSystem::ReadFile(const std::string& path) {
  LockedFile locked;
  std::string reason;
  if (!OpenLockedFile(path, LOCK_SH, DeadlineIn(lock_wait_), &locked, &reason))
    throw OpenFailed(path, reason);
  return ReadWholeText(locked.fd.get(), path);
}

std::unique_ptr<UpdateFile> PosixFileSystem::OpenForUpdate(
    const std::string& path) {
  LockedFile locked;
  std::string reason;
  if (!OpenLockedFile(path, LOCK_EX, DeadlineIn(lock_wait_), &locked, &reason))
    throw OpenFailed(path, reason);
  return std::make_unique<PosixUpdateFile>(path, std::move(locked));
}

void PosixFileSystem::WriteFile(const std::string& path,
                                std::string_view content) {
  WalkedPath walked;
  WalkResult result = WalkPath(path, WalkSafely(), &walked);
  if (result == WalkResult::kMissing) {
    NewFile temporary = WriteTemporary(walked.folder.get(), walked.name,
                                       WholeContent(content), path);
    FinishNewFile(temporary, nullptr, path);
    if (renameat2(walked.folder.get(), temporary.entry.name().c_str(),
                  walked.folder.get(), walked.name.c_str(),
                  RENAME_NOREPLACE) != 0)
      throw CreateFailed(path, SystemReason(errno));
    temporary.entry.Keep();
    SyncFolder(walked.folder.get());
    return;
  }
  LockedFile locked;
  std::string reason = walked.reason;
  if (result != WalkResult::kFound ||
      !OpenLockedFile(path, LOCK_EX, DeadlineIn(lock_wait_), &locked, &reason))
    throw CreateFailed(path, reason);
  ReplaceLocked(path, locked, WholeContent(content), {});
}

}  // namespace platform
