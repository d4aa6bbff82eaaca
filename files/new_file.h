// New files that a run makes in a folder it holds open: the new content
// beside the file it replaces, and a backup that is a copy. A new file is
// made without a name where the file system can do so, and named only when
// it is complete; it belongs to the old file's owner before its first byte,
// and ends with the old file's mode and access ACL. Everything goes through
// descriptors.

#ifndef PLATFORM_POSIX_NEW_FILE_H_
#define PLATFORM_POSIX_NEW_FILE_H_

#include <sys/stat.h>

#include <string>
#include <utility>

#include "files/descriptor.h"
#include "files/file_system.h"

namespace platform {

// A name the run gave to a file of its own: removed again unless kept, and
// then only while the name still leads to that very file, so that clean-up
// never removes what somebody else put under the name meanwhile.
class OwnEntry {
 public:
  OwnEntry() = default;
  OwnEntry(int folder, std::string name, const struct stat& file)
      : folder_(folder), name_(std::move(name)), file_(file) {}
  OwnEntry(OwnEntry&& other)
      : folder_(std::exchange(other.folder_, -1)),
        name_(std::move(other.name_)),
        file_(other.file_) {}
  OwnEntry& operator=(OwnEntry&& other) {
    Remove();
    folder_ = std::exchange(other.folder_, -1);
    name_ = std::move(other.name_);
    file_ = other.file_;
    return *this;
  }
  ~OwnEntry() { Remove(); }

  bool named() const { return folder_ >= 0; }
  const std::string& name() const { return name_; }
  void Keep() { folder_ = -1; }
  void Remove();

 private:
  int folder_ = -1;
  std::string name_;
  struct stat file_ = {};
};

// A new file of ours, still open; `entry` is empty while it has no name.
struct NewFile {
  Descriptor fd;
  OwnEntry entry;
};

// Whether the entries describe the same file.
bool SameFile(const struct stat& a, const struct stat& b);

// Whether `name` in `folder` is the regular file `file` describes.
bool NamedFile(int folder, const std::string& name, const struct stat& file);

// Flushes the folder, so that a name just made or changed in it is on the
// disk.
void SyncFolder(int folder);

// Gives the file open as `fd` the name `name` in `folder`, through the
// descriptor, so the name is the file's whatever other names it has now.
// False (errno set) when that fails; EEXIST when the name is taken.
bool LinkDescriptor(int fd, int folder, const std::string& name);

// Creates a new file in `folder` for content that takes the place of `old`
// (null for a file that had none before): without a name where the file
// system offers that, else ".<name>.zeilomat-XXXXXX" recorded in the
// file's entry. It is private (0600) and already has `old`'s owner and
// group as far as we may give them, before anything is written, so that
// it never belongs to root when it will be another user's. Invalid (errno
// set) on failure.
NewFile CreateNewFile(int folder, const std::string& name,
                      const struct stat* old);

// Gives the new file `fd` its final permissions: the permission bits that
// `old` allows for the owner and group the file got (without an old file,
// those the umask gives), and exactly the access ACL of the file open as
// `acl_source`, or none when that is -1 or it has none; a default ACL of the
// folder has no say. `owner_only` keeps only the owner's bits and no ACL.
// 0, or the error number of what failed.
int SetAccess(int fd, const struct stat* old, int acl_source, bool owner_only);

// Writes `content` to a new file in `folder` (see CreateNewFile) and
// flushes it; the file stays private until SetAccess. Throws the create
// error or "Stream-Write-Fehler" naming `shown_path`; content that throws
// while it is produced leaves the same way. The file goes with a throw.
NewFile WriteNewFile(int folder, const std::string& name,
                     const struct stat* old, const Content& content,
                     const std::string& shown_path);

// Gives a file made without a name a temporary name beside `name`, and
// closes it; `made` receives what it is. Throws the create error or
// "Stream-Write-Fehler" naming `shown_path`.
void NameNewFile(NewFile& file, int folder, const std::string& name,
                 struct stat* made, const std::string& shown_path);

}  // namespace platform

#endif  // PLATFORM_POSIX_NEW_FILE_H_
