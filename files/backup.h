// The day's backup of the file a run has locked: made beside the path as
// given, in the folder the run holds for it, never through a link at its
// name, never sharing its bytes with a name that can still change, and
// never readable by more people than the file was.

#ifndef PLATFORM_POSIX_BACKUP_H_
#define PLATFORM_POSIX_BACKUP_H_

#include <sys/stat.h>

#include <string>

#include "files/new_file.h"

namespace platform {

enum class BackupResult { kMade, kTaken, kFailed };

// Keeps the locked file `fd` (described by `old`) as `name` in `folder`,
// never following or replacing anything of that name. A hard link when the
// file has no other name that could still change it and `folder` holds the
// file itself; otherwise, or where the kernel or the file system refuses
// the link, a flushed copy with the file's owner, mode and access ACL,
// named only when whole, so that a kill never leaves a partial backup.
// `elsewhere` tells that `folder` is not the file's own (the path as given
// is a link): then the backup is always a copy, and only its owner may
// read it. kTaken when an earlier backup has the name already (a regular
// file of the file's owner or of root; it is left alone); anything else
// under the name is kFailed with `reason` set, as is any failure. A backup
// made is recorded in `entry`, so that a run that fails later removes it.
// The caller flushes `folder` once the run's last name is in place.
BackupResult MakeBackup(int fd, const struct stat& old, int folder,
                        const std::string& given_name, const std::string& name,
                        bool elsewhere, OwnEntry* entry, std::string* reason);

}  // namespace platform

#endif  // PLATFORM_POSIX_BACKUP_H_
