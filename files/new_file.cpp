#include "files/new_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>

#include "files/output_buffer.h"
#include "files/posix_file_system.h"
#include "platform/exception.h"

namespace platform {
namespace {

// Where the kernel keeps a file's access ACL, in the form it hands out and
// takes back unchanged.
constexpr const char* kAccessAcl = "system.posix_acl_access";

// The access ACL of `fd`, empty when it has none beyond its mode bits (or
// its file system has none at all). 0, or the error number.
int AccessAcl(int fd, std::string* acl) {
  for (;;) {
    ssize_t size = fgetxattr(fd, kAccessAcl, nullptr, 0);
    if (size < 0) return errno == ENODATA || errno == ENOTSUP ? 0 : errno;
    acl->resize(static_cast<size_t>(size));
    ssize_t got = fgetxattr(fd, kAccessAcl, acl->data(), acl->size());
    if (got >= 0) {
      acl->resize(static_cast<size_t>(got));
      return 0;
    }
    // It grew in between: ask again.
    if (errno != ERANGE) return errno;
  }
}

mode_t DefaultMode() {
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// ".<name>.zeilomat-XXXXXX", with the name cut short enough that a target
// whose own name is near the system's limit of 255 bytes can still be
// replaced. Empty when no randomness could be had.
std::string TemporaryName(const std::string& name) {
  static const char kLetters[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char random[6];
  if (getrandom(random, sizeof random, 0) != sizeof random) return {};
  std::string temporary(1, '.');
  temporary.append(name, 0, 200).append(kTemporaryMarker);
  for (unsigned char byte : random) temporary += kLetters[byte % 62];
  return temporary;
}

// Calls `make` with fresh temporary names until one is not taken; whether
// one was made (errno set otherwise).
template <typename Make>
bool WithTemporaryName(const std::string& name, std::string* made, Make make) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    *made = TemporaryName(name);
    if (made->empty()) return false;
    if (make(*made)) return true;
    if (errno != EEXIST) return false;
  }
  return false;
}

// The permission bits a new file owned as `fd` is may get from `old`.
// Nothing may become more readable or more powerful than it was: when the
// group is not the old one, the group gets no more than everybody else had,
// and set-user and set-group bits are kept only with the owner and group
// they were given for.
mode_t NewMode(int fd, const struct stat& old) {
  struct stat now;
  if (fstat(fd, &now) != 0) return old.st_mode & S_IRWXU;
  bool owner_kept = now.st_uid == old.st_uid;
  bool group_kept = now.st_gid == old.st_gid;
  mode_t mode = old.st_mode & 07777;
  if (!owner_kept) mode &= ~S_ISUID;
  if (!group_kept) mode &= ~(S_ISGID | (S_IRWXG & ~((mode & S_IRWXO) << 3)));
  return mode;
}

}  // namespace

void OwnEntry::Remove() {
  if (folder_ >= 0 && NamedFile(folder_, name_, file_))
    unlinkat(folder_, name_.c_str(), 0);
  folder_ = -1;
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool NamedFile(int folder, const std::string& name, const struct stat& file) {
  struct stat now;
  return fstatat(folder, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
         S_ISREG(now.st_mode) && SameFile(now, file);
}

void SyncFolder(int folder) {
  Descriptor fd(openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // The entry is in place; a folder that cannot be flushed changes nothing
  // about the result, only about how soon it is on the disk.
  if (fd.valid()) fsync(fd.get());
}

bool LinkDescriptor(int fd, int folder, const std::string& name) {
  if (linkat(fd, "", folder, name.c_str(), AT_EMPTY_PATH) == 0) return true;
  // Linking a descriptor directly takes a privilege; its /proc name does not.
  if (errno != ENOENT && errno != EPERM) return false;
  std::string own = "/proc/self/fd/" + std::to_string(fd);
  return linkat(AT_FDCWD, own.c_str(), folder, name.c_str(),
                AT_SYMLINK_FOLLOW) == 0;
}

NewFile CreateNewFile(int folder, const std::string& name,
                      const struct stat* old) {
  NewFile file;
  file.fd = Descriptor(
      openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
  if (!file.fd.valid()) {
    // A file system without unnamed files; anything else is an answer.
    if (errno != EOPNOTSUPP && errno != EISDIR) return file;
    std::string temporary;
    if (!WithTemporaryName(name, &temporary, [&](const std::string& made) {
          file.fd = Descriptor(openat(
              folder, made.c_str(),
              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
          return file.fd.valid();
        }))
      return file;
    struct stat made;
    if (fstat(file.fd.get(), &made) != 0) {
      int error = errno;
      unlinkat(folder, temporary.c_str(), 0);
      file.fd = Descriptor();
      errno = error;
      return file;
    }
    file.entry = OwnEntry(folder, temporary, made);
  }
  if (old == nullptr) return file;
  // Only a privileged process may give a file away; anyone else keeps it,
  // which is what their own rewrite would give as well, and may still keep
  // the group when they belong to it.
  if (fchown(file.fd.get(), old->st_uid, old->st_gid) == 0) return file;
  // EINVAL: an owner that this user namespace cannot name.
  if (errno != EPERM && errno != EINVAL) {
    int error = errno;
    file = NewFile();
    errno = error;
    return file;
  }
  fchown(file.fd.get(), static_cast<uid_t>(-1), old->st_gid);
  return file;
}

int SetAccess(int fd, const struct stat* old, int acl_source,
              bool owner_only) {
  mode_t mode = old != nullptr ? NewMode(fd, *old) : DefaultMode();
  if (owner_only) mode &= S_IRWXU;
  std::string acl;
  if (acl_source >= 0 && !owner_only) {
    if (int error = AccessAcl(acl_source, &acl)) return error;
  }
  // No ACL at all when the old file had none: what the folder's default
  // ACL gave the new file goes.
  int result = acl.empty()
                   ? fremovexattr(fd, kAccessAcl)
                   : fsetxattr(fd, kAccessAcl, acl.data(), acl.size(), 0);
  if (result != 0 && errno != ENODATA && errno != ENOTSUP) return errno;
  // After the ACL, which sets the bits too: the group's bits now limit
  // what the ACL's named entries give.
  return fchmod(fd, mode) == 0 ? 0 : errno;
}

NewFile WriteNewFile(int folder, const std::string& name,
                     const struct stat* old, const Content& content,
                     const std::string& shown_path) {
  NewFile file = CreateNewFile(folder, name, old);
  if (!file.fd.valid()) throw CreateFailed(shown_path, SystemReason(errno));
  int error = WriteContent(file.fd.get(), content);
  if (error == 0 && fsync(file.fd.get()) != 0) error = errno;
  if (error != 0) throw StreamWriteFailed(shown_path, SystemReason(error));
  return file;
}

void NameNewFile(NewFile& file, int folder, const std::string& name,
                 struct stat* made, const std::string& shown_path) {
  if (fstat(file.fd.get(), made) != 0)
    throw CreateFailed(shown_path, SystemReason(errno));
  if (!file.entry.named()) {
    std::string temporary;
    if (!WithTemporaryName(name, &temporary, [&](const std::string& candidate) {
          return LinkDescriptor(file.fd.get(), folder, candidate);
        }))
      throw CreateFailed(shown_path, SystemReason(errno));
    file.entry = OwnEntry(folder, temporary, *made);
  }
  if (!file.fd.Close()) throw StreamWriteFailed(shown_path, SystemReason(errno));
}

}  // namespace platform
