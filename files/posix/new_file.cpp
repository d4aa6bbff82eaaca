#include "files/posix/new_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>

#include "files/posix/output_buffer.h"
#include "files/posix/path_walk.h"
#include "platform/messages.h"

namespace files {
namespace {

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

// Calls `make` with fresh temporary names until one is not taken; `make`
// fails as a step does, with EEXIST for a name that is taken.
template <typename Make>
bool WithTemporaryName(const std::string& name, std::string* made, Make make,
                       Failure* failure) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    *made = TemporaryName(name);
    if (made->empty()) return Failed(failure);
    if (make(*made)) return true;
    if (failure->error != EEXIST) return false;
  }
  return false;
}

// A new private file in `folder`: without a name where the file system
// offers that, else under a temporary name beside `name`.
NewFile CreatePrivateFile(int folder, const std::string& name,
                          Failure* failure) {
  NewFile file;
  file.fd = Descriptor(
      openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
  if (file.fd.valid()) return file;
  // A file system without unnamed files; anything else is an answer.
  if (errno != EOPNOTSUPP && errno != EISDIR) {
    Failed(failure);
    return file;
  }
  std::string temporary;
  if (!WithTemporaryName(
          name, &temporary,
          [&](const std::string& candidate) {
            file.fd = Descriptor(openat(
                folder, candidate.c_str(),
                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
            return file.fd.valid() || Failed(failure);
          },
          failure))
    return file;
  struct stat made;
  if (fstat(file.fd.get(), &made) != 0) {
    Failed(failure);
    unlinkat(folder, temporary.c_str(), 0);
    file.fd = Descriptor();
    return file;
  }
  file.entry = OwnEntry(folder, temporary, made);
  return file;
}

// Gives the new file `fd` the owner and group of `old` as far as we may.
// Only a privileged process may give a file away; anyone else keeps it,
// which is what their own rewrite would give as well, and may still keep
// the group when they belong to it.
bool GiveOwner(int fd, const struct stat& old, Failure* failure) {
  if (fchown(fd, old.st_uid, old.st_gid) == 0) return true;
  // EINVAL: an owner that this user namespace cannot name.
  if (errno != EPERM && errno != EINVAL) return Failed(failure);
  // A group we do not belong to stays the one the file was made with;
  // SetAccess then gives that group no more than everybody else has.
  if (fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0 && errno != EPERM &&
      errno != EINVAL)
    return Failed(failure);
  return true;
}

// Whether the new file `fd` has the owner and group of `old`. A privileged
// run may not leave another user's content with an owner of its own: a
// process that may write any file but not give one away (capabilities
// without CAP_CHOWN, a user namespace that cannot name the owner) makes
// nothing. What the file got decides, not what fchown answered: some file
// systems keep owners themselves.
bool OwnerKept(int fd, const struct stat& old, Failure* failure) {
  struct stat made;
  if (fstat(fd, &made) != 0) return Failed(failure);
  if (made.st_uid == old.st_uid && made.st_gid == old.st_gid) return true;
  return Refused(failure, messages::ReasonOwnerNotKept(old.st_uid, old.st_gid));
}

}  // namespace

NewFile CreateNewFile(int folder, const std::string& name,
                      const struct stat& old, Failure* failure) {
  NewFile file = CreatePrivateFile(folder, name, failure);
  if (!file.fd.valid()) return file;
  if (!GiveOwner(file.fd.get(), old, failure) ||
      (Privileged() && !OwnerKept(file.fd.get(), old, failure)))
    file = NewFile();
  return file;
}

NewFile WriteNewFile(int folder, const std::string& name,
                     const struct stat& old, const Content& content,
                     Failure* failure) {
  NewFile file = CreateNewFile(folder, name, old, failure);
  if (!file.fd.valid()) return file;
  bool stored = WriteContent(file.fd.get(), content, failure) &&
                (fsync(file.fd.get()) == 0 || Failed(failure));
  if (!stored) {
    failure->part = Failure::Part::kContent;
    return NewFile();
  }
  return file;
}

bool NameNewFile(NewFile& file, int folder, const std::string& name,
                 Failure* failure) {
  struct stat made;
  if (fstat(file.fd.get(), &made) != 0) return Failed(failure);
  if (!file.entry.named()) {
    std::string temporary;
    if (!WithTemporaryName(
            name, &temporary,
            [&](const std::string& candidate) {
              return LinkDescriptor(file.fd.get(), folder, candidate, failure);
            },
            failure))
      return false;
    file.entry = OwnEntry(folder, temporary, made);
  }
  if (!file.fd.Close()) {
    failure->part = Failure::Part::kContent;
    return Failed(failure);
  }
  return true;
}

}  // namespace files
