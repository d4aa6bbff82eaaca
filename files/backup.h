// The day's backup of the file a run has locked: made beside the path as
// given, in the folder the run holds for it, never through a link at its
// name, never sharing its bytes with a name that can still change, and
// never readable by more people than the file was. Failures as failure.h
// says.

#ifndef FILES_BACKUP_H_
#define FILES_BACKUP_H_

#include <sys/stat.h>

#include <string>

#include "files/entries.h"
#include "files/failure.h"

namespace files {

// Keeps the locked file `fd` (described by `old`) as `name` in `folder`,
// never following or replacing anything of that name. A hard link when the
// file has no other name that could still change it and `folder` holds the
// file itself; otherwise, or where the kernel or the file system refuses
// the link, a flushed copy with the file's owner, mode and access ACL,
// named only when whole, so that a kill never leaves a partial backup.
// `elsewhere` tells that `folder` is not the file's own (the path as given
// is a link): then the backup is always a copy, and only its owner may
// read it. An earlier backup under the name (a regular file of the file's
// owner or of root) is left alone and counts as made; anything else under
// the name fails (messages::kReasonBackupNameTaken). A backup made is
// recorded in `entry`, so that a run that fails later removes it. The
// caller flushes `folder` once the run's last name is in place.
bool MakeBackup(int fd, const struct stat& old, int folder,
                const std::string& given_name, const std::string& name,
                bool elsewhere, OwnEntry* entry, Failure* failure);

}  // namespace files

#endif  // FILES_BACKUP_H_
