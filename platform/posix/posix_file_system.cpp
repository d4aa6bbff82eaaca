#include "platform/posix/posix_file_system.h"

#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <utility>

#include "platform/exception.h"
#include "platform/posix/output_buffer.h"

namespace platform {
namespace {

class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) close(fd_);
  }
  int get() const { return fd_; }
  int Release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }
  // Closes now and tells whether the close reported an error.
  bool Close() {
    int fd = fd_;
    fd_ = -1;
    return close(fd) == 0;
  }

 private:
  int fd_;
};

int Flock(int fd, int operation) {
  int result;
  do {
    result = flock(fd, operation | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  return result;
}

// Opens a regular file for reading and locks it; -1 when that fails.
// Anything else is refused before it is opened, since opening some devices
// does something (a watchdog starts counting, a tape rewinds); should the
// path change in between, O_NONBLOCK still keeps a FIFO from blocking the
// open, and the open file is checked again. A run that replaced the file
// between our open and our lock has left us holding its old copy, which
// nobody will look at again: then the path is opened anew, so that we never
// read, and later replace, content that another run has already replaced.
int OpenLockedFile(const std::string& path, int lock_operation,
                   struct stat* status) {
  if (path.empty()) return -1;
  for (int attempt = 0; attempt < 8; ++attempt) {
    struct stat before;
    if (stat(path.c_str(), &before) != 0 || !S_ISREG(before.st_mode))
      return -1;
    Descriptor fd(
        open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0 || fstat(fd.get(), status) != 0 ||
        !S_ISREG(status->st_mode) || Flock(fd.get(), lock_operation) != 0)
      return -1;
    struct stat now;
    if (stat(path.c_str(), &now) == 0 && now.st_dev == status->st_dev &&
        now.st_ino == status->st_ino)
      return fd.Release();
  }
  return -1;
}

int OpenLocked(const std::string& path, int lock_operation,
               struct stat* status) {
  int fd = OpenLockedFile(path, lock_operation, status);
  if (fd < 0) throw Exception(OpenFailedMessage(path));
  return fd;
}

size_t SizeOf(int fd, const std::string& path) {
  struct stat status;
  if (fstat(fd, &status) != 0) throw Exception(ReadFailedMessage(path));
  return static_cast<size_t>(status.st_size);
}

// Fills `size` bytes at `data` from the start of the file.
void ReadExactly(int fd, char* data, size_t size, const std::string& path) {
  size_t done = 0;
  while (done < size) {
    ssize_t got = pread(fd, data + done, size - done, static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) throw Exception(ReadFailedMessage(path));
    done += static_cast<size_t>(got);
  }
}

// The whole file, read into memory that is not cleared first, since the
// read overwrites every byte of it anyway (the target of a run, and the old
// file when its backup must be a copy).
FileBytes ReadWhole(int fd, const std::string& path) {
  size_t size = SizeOf(fd, path);
  FileBytes content;
  try {
    content = FileBytes(size);
  } catch (const std::bad_alloc&) {
    throw Exception(ReadFailedMessage(path));
  }
  ReadExactly(fd, content.data(), size, path);
  return content;
}

std::string ReadWholeText(int fd, const std::string& path) {
  std::string content;
  try {
    content.resize(SizeOf(fd, path));
  } catch (const std::bad_alloc&) {
    throw Exception(ReadFailedMessage(path));
  }
  ReadExactly(fd, content.data(), content.size(), path);
  return content;
}

std::string DirectoryOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The temporary file's name: ".<name>.zeilomat-XXXXXX", with the name cut
// short enough that a target whose own name is near the system's limit of
// 255 bytes can still be replaced.
std::string TemporaryPattern(const std::string& directory,
                             const std::string& name) {
  return directory + "/." + name.substr(0, 200) + kTemporaryMarker + "XXXXXX";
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

void SyncDirectory(const std::string& directory) {
  Descriptor fd(open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // The rename has happened; a folder that cannot be flushed changes nothing
  // about the result, only about how soon it is on the disk.
  if (fd.get() >= 0) fsync(fd.get());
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

// Copies the old file, still open as `old_fd`, to `backup_path`, which must
// not exist yet: the backup of a file on another file system than the name
// it is kept under, where neither a hard link nor a rename can reach. A
// partial copy is removed; whether a whole one was made is returned.
bool CopyToBackup(int old_fd, const struct stat& old,
                  const std::string& backup_path) {
  Descriptor fd(open(backup_path.c_str(),
                     O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                     0600));
  if (fd.get() < 0) return false;
  bool copied = false;
  try {
    copied = WriteAll(fd.get(), ReadWhole(old_fd, backup_path).view()) &&
             fsync(fd.get()) == 0 &&
             fchmod(fd.get(), NewMode(fd.get(), old)) == 0;
  } catch (const Exception&) {
    // Not read whole: no backup, as when its name is taken.
  }
  if (!fd.Close()) copied = false;
  if (!copied) unlink(backup_path.c_str());
  return copied;
}

// Writes `content` to a new file beside `real_path` and renames it over
// `real_path`. `old` describes the file being replaced, open as `old_fd`, or
// is null when there is none. When `backup_path` is not empty, the old file
// is first kept under that name, unless the name is taken. `shown_path` goes
// into messages.
void ReplaceContent(const std::string& shown_path, const std::string& real_path,
                    const struct stat* old, int old_fd,
                    const Content& content, const std::string& backup_path) {
  if (old != nullptr && faccessat(AT_FDCWD, real_path.c_str(), W_OK, AT_EACCESS) != 0)
    throw Exception(CreateFailedMessage(shown_path));
  std::string directory = DirectoryOf(real_path);
  std::string temporary = TemporaryPattern(directory, NameOf(real_path));
  Descriptor fd(mkostemp(temporary.data(), O_CLOEXEC));
  if (fd.get() < 0) throw Exception(CreateFailedMessage(shown_path));

  auto fail = [&](const std::string& message) {
    unlink(temporary.c_str());
    throw Exception(message);
  };
  bool written;
  try {
    written = WriteContent(fd.get(), content);
  } catch (...) {
    // Producing the content failed (out of memory): no partial file stays.
    unlink(temporary.c_str());
    throw;
  }
  if (!written || fsync(fd.get()) != 0) fail(kStreamWriteError);
  if (old != nullptr) {
    if (fchmod(fd.get(), NewMode(fd.get(), *old)) != 0)
      fail(CreateFailedMessage(shown_path));
  } else if (fchmod(fd.get(), DefaultMode()) != 0) {
    fail(CreateFailedMessage(shown_path));
  }
  if (!fd.Close()) fail(kStreamWriteError);

  bool moved_to_backup = false;
  if (old != nullptr && !backup_path.empty() &&
      link(real_path.c_str(), backup_path.c_str()) != 0 && errno != EEXIST) {
    // No hard links here (another file system, or one without links): move
    // the old file instead, never over an existing backup; across file
    // systems, copy it. When that fails too, there is simply no backup, as
    // when the name is taken.
    moved_to_backup = renameat2(AT_FDCWD, real_path.c_str(), AT_FDCWD,
                                backup_path.c_str(), RENAME_NOREPLACE) == 0;
    if (!moved_to_backup && errno == EXDEV &&
        CopyToBackup(old_fd, *old, backup_path))
      SyncDirectory(DirectoryOf(backup_path));
  }
  if (rename(temporary.c_str(), real_path.c_str()) != 0) {
    if (moved_to_backup)
      renameat2(AT_FDCWD, backup_path.c_str(), AT_FDCWD, real_path.c_str(),
                RENAME_NOREPLACE);
    fail(CreateFailedMessage(shown_path));
  }
  SyncDirectory(directory);
}

// The file a path finally names, following symbolic links, or empty.
std::string RealPath(const std::string& path) {
  char* resolved = realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return {};
  std::string result(resolved);
  free(resolved);
  return result;
}

class PosixUpdateFile : public UpdateFile {
 public:
  PosixUpdateFile(std::string path, int fd, const struct stat& status)
      : path_(std::move(path)), fd_(fd), status_(status) {}

  FileBytes ReadAll() override { return ReadWhole(fd_.get(), path_); }

  void Replace(const Content& content,
               const std::string& backup_path) override {
    std::string real_path = RealPath(path_);
    if (real_path.empty()) throw Exception(CreateFailedMessage(path_));
    ReplaceContent(path_, real_path, &status_, fd_.get(), content, backup_path);
  }

 private:
  std::string path_;
  Descriptor fd_;  // holds the exclusive lock
  struct stat status_;
};

}  // namespace

std::string PosixFileSystem::ReadFile(const std::string& path) {
  struct stat status;
  Descriptor fd(OpenLocked(path, LOCK_SH, &status));
  return ReadWholeText(fd.get(), path);
}

std::unique_ptr<UpdateFile> PosixFileSystem::OpenForUpdate(
    const std::string& path) {
  struct stat status;
  int fd = OpenLocked(path, LOCK_EX, &status);
  return std::make_unique<PosixUpdateFile>(path, fd, status);
}

void PosixFileSystem::WriteFile(const std::string& path,
                                std::string_view content) {
  if (path.empty()) throw Exception(CreateFailedMessage(path));
  struct stat link_status;
  if (lstat(path.c_str(), &link_status) != 0) {
    if (errno != ENOENT) throw Exception(CreateFailedMessage(path));
    ReplaceContent(path, path, nullptr, -1, WholeContent(content), {});
    return;
  }
  struct stat status;
  Descriptor fd(OpenLockedFile(path, LOCK_EX, &status));
  if (fd.get() < 0) throw Exception(CreateFailedMessage(path));
  std::string real_path = RealPath(path);
  if (real_path.empty()) throw Exception(CreateFailedMessage(path));
  ReplaceContent(path, real_path, &status, fd.get(), WholeContent(content),
                 {});
}

}  // namespace platform
