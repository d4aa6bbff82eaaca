// Putting new content in the place of a locked file, its backup first: the
// steps of UpdateFile::Replace on Linux files, in this order.
//  1. The locked file and its folder must be ours to write, or nothing is
//     made at all.
//  2. The backup, in the folder of the path as given (backup.h), before
//     anything else is made: a run killed after it has kept the old bytes
//     under the day's name.
//  3. The new file beside the old one, in the folder the walk ended in,
//     written and flushed (new_file.h, output_buffer.h).
//  4. The path as given is walked again and must still lead to the locked
//     file: whoever may write a folder on it may have put something else
//     under a name meanwhile.
//  5. The new file gets the old one's mode and access ACL (access.h).
//  6. It takes the old file's name: given a temporary name (new_file.h) and
//     exchanged with the old file's name in one step (RENAME_EXCHANGE),
//     then checked: when what came out under the temporary name is not the
//     locked file, the two are exchanged back. Where the file system cannot
//     exchange names, the name is checked and then replaced, which leaves a
//     moment between the two. The old file's temporary name goes; the
//     backup, or its other names, keep it.
//  7. One flush of the folder makes the backup and the new name lasting
//     together, as a journal keeps the changes of one folder in their order;
//     a backup in another folder (beside a link) needs that folder's flush
//     as well.
// Failures as failure.h says; the part of the replace that failed is in the
// Failure.

#ifndef FILES_POSIX_REPLACING_H_
#define FILES_POSIX_REPLACING_H_

#include <string>

#include "files/file_system.h"
#include "files/posix/failure.h"
#include "files/posix/locking.h"

namespace files {

// Puts `content` in the place of the locked file, keeping the old one
// first, when `backup_path` is not empty, under its last component in the
// folder of `path` (BackupNameIn). `path` is the path as given. A backup
// path in another folder is refused (messages::kReasonBackupElsewhere), and
// a path that no longer leads to the locked file writes nothing
// (messages::kReasonPathChanged). Content that throws while it is produced
// leaves the same way, with the old file in place. `outcome` receives the names, in the folder of `path`, of the
// backup made or the earlier one kept. `numbered` keeps the old file under
// a numbered name of the day after that last component instead (backup.h,
// MakeNumberedBackup).
bool ReplaceLocked(const std::string& path, const LockedFile& locked,
                   const Content& content, const std::string& backup_path,
                   BackupOutcome* outcome, Failure* failure,
                   bool numbered = false);

}  // namespace files

#endif  // FILES_POSIX_REPLACING_H_
