// The day's backup of the file a run has locked: made beside the path as
// given, in the folder the run holds for it, never through a link at its
// name, and never sharing its bytes with a name that can still change.

#ifndef PLATFORM_POSIX_BACKUP_H_
#define PLATFORM_POSIX_BACKUP_H_

#include <sys/stat.h>

#include <string>

#include "platform/posix/new_file.h"

namespace platform {

enum class BackupResult { kMade, kTaken, kFailed };

// Keeps the locked file `fd` (described by `old`) as `name` in `folder`,
// never following or replacing anything of that name. A hard link when the
// file has no other name that could still change it; otherwise, or where
// the kernel or the file system refuses the link, a flushed copy, made
// under a temporary name after `given_name` and given the backup's name
// only when whole, so that a kill never leaves a partial backup.
// kTaken when anything has the name already (it is left alone); a backup
// made is recorded in `entry`, so that a run that fails later removes it.
// The caller flushes `folder` once the run's last name is in place.
BackupResult MakeBackup(int fd, const struct stat& old, int folder,
                        const std::string& given_name, const std::string& name,
                        OwnEntry* entry);

}  // namespace platform

#endif  // PLATFORM_POSIX_BACKUP_H_
