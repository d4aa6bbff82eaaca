// PosixFileSystem: FileSystem on Linux files.
//
// A path is walked once (see path_walk.h; a privileged process under the
// safe rule) and the file is opened and locked through the folder the walk
// ends in (locking.h); from then on every step goes through descriptors,
// never through the path again. Sharing is done with advisory locks
// (flock): the locks other programs hold are waited for up to `lock_wait`
// in all for one run (from one StartRun to the next), then the open fails;
// set_while_waiting's call comes every 20 ms at most apart meanwhile.
// A file is read whole, and no further than a margin past the size it had
// when locked; a NUL byte in it fails the read (reading.h).
//
// Replacing a file (replacing.h) writes a new file beside it (see
// new_file.h: without a name, the old file's owner's from the start),
// flushes it, gives it the old file's mode and access ACL (access.h), names
// it ".<name>.zeilomat-XXXXXX" and exchanges that name with the old file's,
// exchanging back when what came out is not the locked file. The backup
// (backup.h), in the folder of the path as given, is a hard link to the old
// file when nothing else links to it and the folder is the file's own and
// only its owner and root may write it, and a flushed copy otherwise. The
// program ignores SIGXFSZ (see main) so that a file size limit shows up as
// a short write instead of killing the process.
//
// The steps below report a failure as failure.h says; this class alone
// turns it into the platform::Exception a caller gets (file_system.h).

#ifndef FILES_POSIX_POSIX_FILE_SYSTEM_H_
#define FILES_POSIX_POSIX_FILE_SYSTEM_H_

#include <chrono>
#include <functional>
#include <utility>

#include "files/file_system.h"

namespace files {

struct Failure;
struct LockedFile;

class PosixFileSystem : public FileSystem {
 public:
  // Another run needs milliseconds; ten seconds let many runs started
  // together on one file finish one after the other, and keep locks that
  // somebody holds for good from stopping a run for longer than that.
  static constexpr std::chrono::milliseconds kLockWait{10000};

  explicit PosixFileSystem(std::chrono::milliseconds lock_wait = kLockWait)
      : lock_wait_(lock_wait), wait_left_(lock_wait) {}

  void StartRun() override;
  void set_while_waiting(std::function<void()> while_waiting) override {
    while_waiting_ = std::move(while_waiting);
  }
  std::string ReadFile(const std::string& path) override;
  std::unique_ptr<UpdateFile> OpenForUpdate(const std::string& path) override;

 private:
  // Opens and locks `path`, waiting at most what is left of the run's wait.
  bool OpenLocked(const std::string& path, int operation, LockedFile* locked,
                  Failure* failure);

  std::chrono::milliseconds lock_wait_;
  std::chrono::milliseconds wait_left_;
  std::function<void()> while_waiting_;
};

}  // namespace files

#endif  // FILES_POSIX_POSIX_FILE_SYSTEM_H_
