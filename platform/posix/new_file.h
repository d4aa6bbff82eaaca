// New files that a run makes in a folder it holds open: the new content
// under a temporary name beside the file it replaces, and the owner and
// mode it then gets. Everything goes through folder descriptors.

#ifndef PLATFORM_POSIX_NEW_FILE_H_
#define PLATFORM_POSIX_NEW_FILE_H_

#include <sys/stat.h>

#include <string>
#include <utility>

#include "platform/file_system.h"
#include "platform/posix/descriptor.h"

namespace platform {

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

// A new file of ours, still open, under a temporary name.
struct NewFile {
  OwnEntry entry;
  Descriptor fd;
};

// Flushes the folder, so that a name just made or changed in it is on the
// disk.
void SyncFolder(int folder);

// Gives the new file `fd` the old file's owner and group as far as we may,
// and returns the permission bits it must get. Only root may give a file
// away; anyone else keeps the new file, which is what their own rewrite of
// it would give as well, and may still keep the group when they belong to
// it. Nothing may become more readable or more powerful than it was: when
// the group cannot be kept, the group the file now has gets no more than
// everybody else had, and set-user and set-group bits are kept only with
// the owner and group they were given for.
mode_t NewMode(int fd, const struct stat& old);

// Creates ".<name>.zeilomat-XXXXXX" in `folder`, private (0600), and
// records it in `entry`; invalid when that fails.
Descriptor CreateTemporary(int folder, const std::string& name,
                           OwnEntry* entry);

// Writes `content` to a new temporary file in `folder` and flushes it; the
// file stays private until FinishNewFile. Throws the create error or
// "Stream-Write-Fehler" naming `shown_path`; content that throws while it
// is produced leaves the same way. The temporary file goes with a throw.
NewFile WriteTemporary(int folder, const std::string& name,
                       const Content& content, const std::string& shown_path);

// Gives the new file the owner and mode that `old` (or, without an old
// file, the umask) gives, and closes it. Done last before the rename, so
// that what a killed run leaves behind is private to its owner.
void FinishNewFile(NewFile& file, const struct stat* old,
                   const std::string& shown_path);

}  // namespace platform

#endif  // PLATFORM_POSIX_NEW_FILE_H_
