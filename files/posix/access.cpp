#include "files/posix/access.h"

#include <sys/xattr.h>

#include <cerrno>
#include <string>

namespace files {
namespace {

// Where the kernel keeps a file's access ACL, in the form it hands out and
// takes back unchanged.
constexpr const char* kAccessAcl = "system.posix_acl_access";

// The access ACL of `fd`, empty when it has none beyond its mode bits (or
// its file system has none at all).
bool AccessAcl(int fd, std::string* acl, Failure* failure) {
  for (;;) {
    ssize_t size = fgetxattr(fd, kAccessAcl, nullptr, 0);
    if (size < 0) {
      if (errno == ENODATA || errno == ENOTSUP) return true;
      return Failed(failure);
    }
    acl->resize(static_cast<size_t>(size));
    ssize_t got = fgetxattr(fd, kAccessAcl, acl->data(), acl->size());
    if (got >= 0) {
      acl->resize(static_cast<size_t>(got));
      return true;
    }
    // It grew in between: ask again.
    if (errno != ERANGE) return Failed(failure);
  }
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

bool SetAccess(int fd, const struct stat& old, int acl_source, bool owner_only,
               Failure* failure) {
  mode_t mode = NewMode(fd, old);
  if (owner_only) mode &= S_IRWXU;
  std::string acl;
  if (acl_source >= 0 && !owner_only && !AccessAcl(acl_source, &acl, failure))
    return false;
  // No ACL at all when the old file had none: what the folder's default
  // ACL gave the new file goes.
  int result = acl.empty()
                   ? fremovexattr(fd, kAccessAcl)
                   : fsetxattr(fd, kAccessAcl, acl.data(), acl.size(), 0);
  if (result != 0 && errno != ENODATA && errno != ENOTSUP)
    return Failed(failure);
  // After the ACL, which sets the bits too: the group's bits now limit
  // what the ACL's named entries give.
  if (fchmod(fd, mode) != 0) return Failed(failure);
  return true;
}

}  // namespace files
