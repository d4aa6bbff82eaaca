// Putting new content in the place of a locked file, its backup first: the
// steps of UpdateFile::Replace on Linux files, in the order
// posix_file_system.h gives. Failures as failure.h says; the part of the
// replace that failed is in the Failure.

#ifndef FILES_POSIX_REPLACING_H_
#define FILES_POSIX_REPLACING_H_

#include <string>

#include "files/file_system.h"
#include "files/posix/failure.h"
#include "files/posix/locking.h"

namespace files {

// Puts `content` in the place of the locked file, keeping the old one as
// `backup_name` in the folder of `path` first when that is not empty.
// `path` is the path as given. A backup name holding a "/" is refused
// (messages::kReasonBackupElsewhere), and a path that no longer leads to
// the locked file writes nothing (messages::kReasonPathChanged). Content
// that throws while it is produced leaves the same way, with the old file
// in place.
bool ReplaceLocked(const std::string& path, const LockedFile& locked,
                   const Content& content, const std::string& backup_name,
                   Failure* failure);

}  // namespace files

#endif  // FILES_POSIX_REPLACING_H_
