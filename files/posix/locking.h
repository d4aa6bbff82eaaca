// Finding, opening and locking the file a path names: the first step of
// every read and every replace. Files are shared through advisory locks
// (flock), which other programs take as well. From here on the file is held
// through descriptors, never through the path again. Failures as failure.h
// says.

#ifndef FILES_POSIX_LOCKING_H_
#define FILES_POSIX_LOCKING_H_

#include <chrono>
#include <string>

#include "files/file_system.h"
#include "files/posix/descriptor.h"
#include "files/posix/failure.h"
#include "files/posix/path_walk.h"

namespace files {

using Deadline = std::chrono::steady_clock::time_point;

// A file found, opened and locked: held from here on through descriptors.
struct LockedFile {
  WalkedPath walked;
  Descriptor fd;  // open for reading, holding the lock
};

// Walks `path` (see path_walk.h, under the safe rule when Privileged()),
// opens the regular file it names and takes `operation` (LOCK_SH or
// LOCK_EX) on it, waiting until `deadline` for whoever holds a lock that
// stands in the way (then messages::kReasonLockHeld). Anything but a
// regular file is refused before it is opened (messages::kReasonNotRegular),
// since opening some devices does something (a watchdog starts counting, a
// tape rewinds); O_NONBLOCK still keeps a FIFO swapped in at the last
// moment from blocking the open. A run that replaced the file while we
// waited for it has left us its old copy, which nobody will look at again:
// then the path is walked anew, so that we never read, and later replace,
// content already replaced (until `deadline`, then
// messages::kReasonPathChanged). The pauses of the wait grow from 1 ms to
// 20 ms at most, and each calls `while_waiting` (when set) with `path`
// first; what it throws leaves here, with every descriptor closed.
bool OpenLockedFile(const std::string& path, int operation, Deadline deadline,
                    const FileSystem::WhileWaiting& while_waiting,
                    LockedFile* locked, Failure* failure);

}  // namespace files

#endif  // FILES_POSIX_LOCKING_H_
