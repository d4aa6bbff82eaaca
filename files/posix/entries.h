// Names in a folder the run holds open, always used through the folder's
// descriptor: what a name holds now, a name for a file that is open, a name
// the run made for itself (which goes again unless kept), and the flush
// that makes names lasting. Failures as failure.h says.

#ifndef FILES_POSIX_ENTRIES_H_
#define FILES_POSIX_ENTRIES_H_

#include <sys/stat.h>

#include <string>
#include <utility>

#include "files/posix/failure.h"

namespace files {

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

// Whether the entries describe the same file.
bool SameFile(const struct stat& a, const struct stat& b);

// Whether `name` in `folder` is the regular file `file` describes.
bool NamedFile(int folder, const std::string& name, const struct stat& file);

// Flushes the folder, so that a name just made or changed in it is on the
// disk.
void SyncFolder(int folder);

// Gives the file open as `fd` the name `name` in `folder`, through the
// descriptor, so the name is the file's whatever other names it has now.
// The error is EEXIST when the name is taken.
bool LinkDescriptor(int fd, int folder, const std::string& name,
                    Failure* failure);

}  // namespace files

#endif  // FILES_POSIX_ENTRIES_H_
