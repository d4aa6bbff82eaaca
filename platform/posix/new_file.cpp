#include "platform/posix/new_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>

#include "platform/exception.h"
#include "platform/posix/output_buffer.h"
#include "platform/posix/posix_file_system.h"

namespace platform {
namespace {

mode_t DefaultMode() {
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

}  // namespace

void SyncFolder(int folder) {
  Descriptor fd(openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // The entry is in place; a folder that cannot be flushed changes nothing
  // about the result, only about how soon it is on the disk.
  if (fd.valid()) fsync(fd.get());
}

mode_t NewMode(int fd, const struct stat& old) {
  bool owner_kept = fchown(fd, old.st_uid, old.st_gid) == 0;
  bool group_kept =
      owner_kept || fchown(fd, static_cast<uid_t>(-1), old.st_gid) == 0;
  mode_t mode = old.st_mode & 07777;
  if (!owner_kept) mode &= ~S_ISUID;
  if (!group_kept) mode &= ~(S_ISGID | (S_IRWXG & ~((mode & S_IRWXO) << 3)));
  return mode;
}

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

NewFile WriteTemporary(int folder, const std::string& name,
                       const Content& content, const std::string& shown_path) {
  NewFile file;
  file.fd = CreateTemporary(folder, name, &file.entry);
  if (!file.fd.valid()) throw CreateFailed(shown_path, SystemReason(errno));
  if (!WriteContent(file.fd.get(), content) || fsync(file.fd.get()) != 0)
    throw StreamWriteFailed(shown_path, SystemReason(errno));
  return file;
}

void FinishNewFile(NewFile& file, const struct stat* old,
                   const std::string& shown_path) {
  mode_t mode =
      old != nullptr ? NewMode(file.fd.get(), *old) : DefaultMode();
  if (fchmod(file.fd.get(), mode) != 0)
    throw CreateFailed(shown_path, SystemReason(errno));
  if (!file.fd.Close())
    throw StreamWriteFailed(shown_path, SystemReason(errno));
}

}  // namespace platform
