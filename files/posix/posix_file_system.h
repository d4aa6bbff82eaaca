// PosixFileSystem: FileSystem on Linux files, and all that the rest of the
// program sees of files/posix/.
//
// A call goes through these steps, each described once, in its own header:
//   path_walk.h    the path is walked once, under the safe rule when the
//                  process is privileged;
//   locking.h      the file is opened and locked through the folder the
//                  walk ends in;
//   reading.h      the locked file's text, read whole;
//   matching.h     the files a pattern names, folder by folder;
//   replacing.h    new content in its place, its backup first: the order of
//                  the steps, each of them in new_file.h, output_buffer.h,
//                  backup.h, access.h and entries.h.
// The waits for locks that other programs hold last up to `lock_wait` in
// all for one run (from one StartRun to the next); then the open fails.
//
// The steps report a failure as failure.h says; this class alone turns it
// into the platform::Exception a caller gets (files/file_system.h).

#ifndef FILES_POSIX_POSIX_FILE_SYSTEM_H_
#define FILES_POSIX_POSIX_FILE_SYSTEM_H_

#include <chrono>
#include <functional>
#include <utility>

#include "files/file_system.h"
#include "files/posix/matching.h"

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
  void set_while_waiting(WhileWaiting while_waiting) override {
    while_waiting_ = std::move(while_waiting);
  }
  std::string ReadFile(const std::string& path) override;
  FileBytes ReadFileBytes(const std::string& path) override;
  std::unique_ptr<UpdateFile> OpenForUpdate(const std::string& path) override;
  std::optional<FoundBackup> ReadNewestBackup(
      const std::string& path, const BackupRanking& rank) override;

  // The files the absolute `pattern` names (matching.h), under the safe
  // rule when the process is privileged; `leave_out` refuses names of the
  // last part. A folder that cannot be listed throws the open error
  // naming it.
  Matched Match(const std::string& pattern,
                const std::function<bool(std::string_view)>& leave_out);

 private:
  // Opens and locks `path`, waiting at most what is left of the run's wait.
  bool OpenLocked(const std::string& path, int operation, LockedFile* locked,
                  Failure* failure);

  std::chrono::milliseconds lock_wait_;
  std::chrono::milliseconds wait_left_;
  WhileWaiting while_waiting_;
};

}  // namespace files

#endif  // FILES_POSIX_POSIX_FILE_SYSTEM_H_
