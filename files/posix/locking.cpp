#include "files/posix/locking.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <thread>
#include <utility>

#include "files/posix/entries.h"
#include "platform/messages.h"

namespace files {
namespace {

bool Passed(Deadline deadline) {
  return std::chrono::steady_clock::now() >= deadline;
}

void Pause(const std::string& path, std::chrono::milliseconds pause,
           const FileSystem::WhileWaiting& while_waiting) {
  if (while_waiting) while_waiting(path);
  std::this_thread::sleep_for(pause);
}

// Takes `operation`, waiting until `deadline` for whoever holds a lock that
// stands in the way.
bool Lock(const std::string& path, int fd, int operation, Deadline deadline,
          const FileSystem::WhileWaiting& while_waiting, Failure* failure) {
  std::chrono::milliseconds pause(1);
  for (;;) {
    if (flock(fd, operation | LOCK_NB) == 0) return true;
    if (errno != EWOULDBLOCK && errno != EINTR) return Failed(failure);
    if (Passed(deadline)) return Refused(failure, messages::kReasonLockHeld);
    Pause(path, pause, while_waiting);
    pause = std::min(pause * 2, std::chrono::milliseconds(20));
  }
}

// Walks `path` to the regular file it names.
bool WalkToRegularFile(const std::string& path, WalkedPath* walked,
                       Failure* failure) {
  if (!WalkPath(path, Privileged(), walked, failure)) return false;
  if (!S_ISREG(walked->status.st_mode))
    return Refused(failure, messages::kReasonNotRegular);
  return true;
}

}  // namespace

bool OpenLockedFile(const std::string& path, int operation, Deadline deadline,
                    const FileSystem::WhileWaiting& while_waiting,
                    LockedFile* locked, Failure* failure) {
  for (;;) {
    WalkedPath walked;
    if (!WalkToRegularFile(path, &walked, failure)) return false;
    Descriptor fd(openat(walked.folder.get(), walked.name.c_str(),
                         O_RDONLY | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW |
                             O_CLOEXEC));
    struct stat status;
    if (fd.valid() && fstat(fd.get(), &status) == 0 &&
        SameFile(status, walked.status)) {
      if (!Lock(path, fd.get(), operation, deadline, while_waiting, failure))
        return false;
      if (NamedFile(walked.folder.get(), walked.name, status)) {
        locked->walked = std::move(walked);
        locked->fd = std::move(fd);
        return true;
      }
    } else if (!fd.valid() && errno != ENOENT) {
      return Failed(failure);
    }
    if (Passed(deadline))
      return Refused(failure, messages::kReasonPathChanged);
    // Somebody else is replacing the file just now; give them a moment.
    Pause(path, std::chrono::milliseconds(1), while_waiting);
  }
}

}  // namespace files
