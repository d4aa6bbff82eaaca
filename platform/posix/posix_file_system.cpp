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
#include "platform/posix/descriptor.h"
#include "platform/posix/output_buffer.h"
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
// that we never read, and later replace, content already replaced.
bool OpenLockedFile(const std::string& path, int operation, Deadline deadline,
                    LockedFile* locked) {
  for (;;) {
    WalkedPath walked;
    if (WalkPath(path, WalkSafely(), &walked) != WalkResult::kFound ||
        !S_ISREG(walked.status.st_mode))
      return false;
    Descriptor fd(openat(walked.folder.get(), walked.name.c_str(),
                         O_RDONLY | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW |
                             O_CLOEXEC));
    struct stat status;
    if (fd.valid() && fstat(fd.get(), &status) == 0 &&
        SameFile(status, walked.status)) {
      if (!Lock(fd.get(), operation, deadline)) return false;
      if (StillNamed(walked.folder.get(), walked.name, status)) {
        locked->walked = std::move(walked);
        locked->fd = std::move(fd);
        return true;
      }
    } else if (!fd.valid() && errno != ENOENT) {
      return false;
    }
    if (Passed(deadline)) return false;
    // Somebody else is replacing the file just now; give them a moment.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// The whole file as text, read to its end whatever size it reports: some
// files (those of /proc, for one) say 0 and still hold text.
std::string ReadWholeText(int fd, const std::string& path) {
  struct stat status;
  if (fstat(fd, &status) != 0) throw Exception(ReadFailedMessage(path));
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
      if (got < 0) throw Exception(ReadFailedMessage(path));
      if (got == 0) break;
      done += static_cast<size_t>(got);
    }
    text.resize(done);
  } catch (const std::bad_alloc&) {
    throw Exception(ReadFailedMessage(path));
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
    if (got < 0) throw Exception(ReadFailedMessage(path));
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
    if (fstat(fd, &status) != 0) throw Exception(ReadFailedMessage(path));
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
    throw Exception(ReadFailedMessage(path));
  }
}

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

void SyncFolder(int folder) {
  Descriptor fd(openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // The entry is in place; a folder that cannot be flushed changes nothing
  // about the result, only about how soon it is on the disk.
  if (fd.valid()) fsync(fd.get());
}

// Gives the new file `fd` the old file's owner and group as far as we may,
// and returns the permission bits it must get. Only root may give a file
// away; anyone else keeps the new file, which is what their own rewrite of
// it would give as well, and may still keep the group when they belong to
// it. Nothing may become more readable or more powerful than it was: when
// the group cannot be kept, the group the file now has gets no more than
// everybody else had, and set-user and set-group bits are kept only with
// the owner and group they were given for.
mode_t NewMode(int fd, const struct stat& old) {
  bool owner_kept = fchown(fd, old.st_uid, old.st_gid) == 0;
  bool group_kept =
      owner_kept || fchown(fd, static_cast<uid_t>(-1), old.st_gid) == 0;
  mode_t mode = old.st_mode & 07777;
  if (!owner_kept) mode &= ~S_ISUID;
  if (!group_kept) mode &= ~(S_ISGID | (S_IRWXG & ~((mode & S_IRWXO) << 3)));
  return mode;
}

mode_t DefaultMode() {
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// A file of ours in a held folder, removed again unless kept: the
// temporary new file, or a backup made by a run that then fails.
class OwnEntry {
 public:
  OwnEntry() = default;
  OwnEntry(int folder, std::string name) : folder_(folder), name_(name) {}
  OwnEntry(OwnEntry&& other)
      : folder_(std::exchange(other.folder_, -1)),
        name_(std::move(other.name_)) {}
  OwnEntry& operator=(OwnEntry&& other) {
    Remove();
    folder_ = std::exchange(other.folder_, -1);
    name_ = std::move(other.name_);
    return *this;
  }
  ~OwnEntry() { Remove(); }

  const std::string& name() const { return name_; }
  void Keep() { folder_ = -1; }

 private:
  void Remove() {
    if (folder_ >= 0) unlinkat(folder_, name_.c_str(), 0);
    folder_ = -1;
  }

  int folder_ = -1;
  std::string name_;
};

// Creates ".<name>.zeilomat-XXXXXX" in `folder`, with the name cut short
// enough that a target whose own name is near the system's limit of 255
// bytes can still be replaced.
Descriptor CreateTemporary(int folder, const std::string& name,
                           OwnEntry* entry) {
  static const char kLetters[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  for (int attempt = 0; attempt < 100; ++attempt) {
    unsigned char random[6];
    if (getrandom(random, sizeof random, 0) != sizeof random) break;
    std::string temporary(1, '.');
    temporary.append(name, 0, 200).append(kTemporaryMarker);
    for (unsigned char byte : random) temporary += kLetters[byte % 62];
    Descriptor fd(openat(folder, temporary.c_str(),
                         O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                         0600));
    if (fd.valid()) {
      *entry = OwnEntry(folder, temporary);
      return fd;
    }
    if (errno != EEXIST) break;
  }
  return Descriptor();
}

// A new file of ours, still open, under a temporary name.
struct NewFile {
  OwnEntry entry;
  Descriptor fd;
};

// Writes `content` to a new temporary file in `folder` and flushes it; the
// file stays private (0600) until FinishNewFile. Content that throws while
// it is produced (memory running out) leaves the same way, and the
// temporary file goes with it.
NewFile WriteTemporary(int folder, const std::string& name,
                       const Content& content, const std::string& shown_path) {
  NewFile file;
  file.fd = CreateTemporary(folder, name, &file.entry);
  if (!file.fd.valid()) throw Exception(CreateFailedMessage(shown_path));
  if (!WriteContent(file.fd.get(), content) || fsync(file.fd.get()) != 0)
    throw Exception(kStreamWriteError);
  return file;
}

// Gives the new file the owner and mode that `old` (or, without an old
// file, the umask) gives, and closes it. Done last before the rename, so
// that what a killed run leaves behind is private to its owner.
void FinishNewFile(NewFile& file, const struct stat* old,
                   const std::string& shown_path) {
  mode_t mode =
      old != nullptr ? NewMode(file.fd.get(), *old) : DefaultMode();
  if (fchmod(file.fd.get(), mode) != 0)
    throw Exception(CreateFailedMessage(shown_path));
  if (!file.fd.Close()) throw Exception(kStreamWriteError);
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

enum class BackupResult { kMade, kTaken, kFailed };

// Keeps the locked file `fd` (described by `old`) as `name` in `folder`,
// never following or replacing anything of that name. A hard link when the
// file has no other name that could still change it; otherwise, or where
// the kernel or the file system refuses the link, a flushed copy, made
// under a temporary name after `given_name` and given the backup's name
// only when whole, so that a kill never leaves a partial backup.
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
      if (fstat(fd, &now) == 0 && now.st_nlink == 2) {
        SyncFolder(folder);
        return BackupResult::kMade;
      }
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
  SyncFolder(folder);
  return BackupResult::kMade;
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
    throw Exception(CreateFailedMessage(path));
  // The backup belongs beside the path as given, in the folder held for it;
  // a name whose date went into the folder part (a name under four bytes)
  // would be somewhere else.
  std::string folder = FolderPart(path);
  if (!backup_path.empty() && FolderPart(backup_path) != folder)
    throw Exception(CreateFailedMessage(backup_path));

  // The backup first: a run killed after it has kept the old bytes, which
  // are still the target's, under the day's name.
  OwnEntry backup;
  if (!backup_path.empty() &&
      MakeBackup(locked.fd.get(), old, walked.given_folder.get(),
                 walked.given_name, backup_path.substr(folder.size()),
                 &backup) == BackupResult::kFailed)
    throw Exception(CreateFailedMessage(backup_path));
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
    throw Exception(CreateFailedMessage(path));
  FinishNewFile(temporary, &old, path);
  if (!StillNamed(walked.folder.get(), walked.name, old) ||
      renameat(walked.folder.get(), temporary.entry.name().c_str(),
               walked.folder.get(), walked.name.c_str()) != 0)
    throw Exception(CreateFailedMessage(path));
  temporary.entry.Keep();
  backup.Keep();
  SyncFolder(walked.folder.get());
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
  if (!OpenLockedFile(path, LOCK_SH, DeadlineIn(lock_wait_), &locked))
    throw Exception(OpenFailedMessage(path));
  return ReadWholeText(locked.fd.get(), path);
}

std::unique_ptr<UpdateFile> PosixFileSystem::OpenForUpdate(
    const std::string& path) {
  LockedFile locked;
  if (!OpenLockedFile(path, LOCK_EX, DeadlineIn(lock_wait_), &locked))
    throw Exception(OpenFailedMessage(path));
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
      throw Exception(CreateFailedMessage(path));
    temporary.entry.Keep();
    SyncFolder(walked.folder.get());
    return;
  }
  LockedFile locked;
  if (result != WalkResult::kFound ||
      !OpenLockedFile(path, LOCK_EX, DeadlineIn(lock_wait_), &locked))
    throw Exception(CreateFailedMessage(path));
  ReplaceLocked(path, locked, WholeContent(content), {});
}

}  // namespace platform
