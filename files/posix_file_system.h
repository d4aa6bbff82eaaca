// PosixFileSystem: FileSystem on Linux files.
//
// A path is walked once (see path_walk.h; a privileged process under the
// safe rule) and the file is opened and locked through the folder the walk
// ends in; from then on every step goes through descriptors, never through
// the path again. Sharing is done with advisory locks (flock): the locks
// other programs hold are waited for up to `lock_wait` in all for one run
// (from one StartRun to the next), then the open fails. A file is read to
// its first NUL, and no further than a margin past the size it had when
// locked.
//
// Replacing a file writes a new file beside it (see new_file.h: without a
// name, the old file's owner's from the start), flushes it, gives it the
// old file's mode and access ACL, names it ".<name>.zeilomat-XXXXXX" and
// exchanges that name with the old file's, exchanging back when what came
// out is not the locked file. The backup, in the folder of the path as
// given, is a hard link to the old file when nothing else links to it and
// the folder is the file's own, and a flushed copy otherwise. The program
// ignores SIGXFSZ (see main) so that a file size limit shows up as a short
// write instead of killing the process.

#ifndef PLATFORM_POSIX_POSIX_FILE_SYSTEM_H_
#define PLATFORM_POSIX_POSIX_FILE_SYSTEM_H_

#include <chrono>

#include "files/descriptor.h"
#include "files/file_system.h"
#include "files/path_walk.h"

namespace platform {

// A file found, opened and locked: held from here on through descriptors.
struct LockedFile {
  WalkedPath walked;
  Descriptor fd;  // open for reading, holding the lock
};

class PosixFileSystem : public FileSystem {
 public:
  // Another run needs milliseconds; ten seconds let many runs started
  // together on one file finish one after the other, and keep locks that
  // somebody holds for good from stopping a run for longer than that.
  static constexpr std::chrono::milliseconds kLockWait{10000};

  explicit PosixFileSystem(std::chrono::milliseconds lock_wait = kLockWait)
      : lock_wait_(lock_wait), wait_left_(lock_wait) {}

  void StartRun() override;
  std::string ReadFile(const std::string& path) override;
  std::unique_ptr<UpdateFile> OpenForUpdate(const std::string& path) override;
  void WriteFile(const std::string& path, std::string_view content) override;

 private:
  // Opens and locks `path`, waiting at most what is left of the run's wait.
  bool OpenLocked(const std::string& path, int operation, LockedFile* locked,
                  std::string* reason);

  std::chrono::milliseconds lock_wait_;
  std::chrono::milliseconds wait_left_;
};

// The marker in the names of our temporary files; a file whose name holds it
// is a leftover of a run that was killed and can be removed.
inline constexpr const char* kTemporaryMarker = ".zeilomat-";

}  // namespace platform

#endif  // PLATFORM_POSIX_POSIX_FILE_SYSTEM_H_
