// The day's backup of the file a run has locked: made beside the path as
// given, in the folder the run holds for it, never through a link at its
// name, never sharing its bytes with a name that can still change, and
// never readable by more people than the file was. Failures as failure.h
// says.

#ifndef FILES_POSIX_BACKUP_H_
#define FILES_POSIX_BACKUP_H_

#include <sys/stat.h>

#include <string>

#include "files/posix/descriptor.h"
#include "files/posix/entries.h"
#include "files/posix/failure.h"

namespace files {

// Keeps the locked file `fd` (described by `old`) as `day_name` in `folder`,
// never following or replacing anything of that name. A hard link when the
// file has no other name that could still change it and `folder` holds the
// file itself; otherwise, or where the kernel or the file system refuses
// the link, a flushed copy with the file's owner, mode and access ACL,
// named only when whole, so that a kill never leaves a partial backup.
// `elsewhere` tells that `folder` is not the file's own (the path as given
// is a link): then the backup is always a copy, and only its owner may
// read it. Whatever stands under the name already is left alone. In a
// folder that only the file's owner and root may write, an earlier backup
// there (a regular file of the file's owner or of root) counts as made;
// anything else under the name fails (messages::kReasonBackupNameTaken).
//
// In a folder that others may write (see OthersMayWrite), where who owns a
// name does not tell who put it there, the backup is always a copy, and a
// copy made by a process that may set "trusted." attributes carries the
// mark trusted.zeilomat.backup = "<folder's device>:<folder's inode>/<name
// it was made under>". Only a regular file with that mark counts as an
// earlier backup there; anything else keeps its name, and the copy takes
// the first free name of "<name>_01" to "<name>_99", the number going
// before the last four bytes, after the date (my_2026-12-15_01.ini). When
// all of them are taken by something else, it fails
// (messages::kReasonBackupNameTaken).
//
// `read_whole` (a folder that programs read whole, FolderReadWhole in
// files/backup_names.h): every name tried ends in "~", and a backup of
// the day under the day's name without it, made before runs added one,
// counts as the day's backup all the same. The names, numbered ones and
// ones cut short to fit included, come from BackupCandidate; a day's name
// that is too long itself fails (ENAMETOOLONG).
//
// A backup made is recorded in `entry`, so that a run that fails later
// removes it; an earlier backup that counts as made instead is named in
// `kept`. The caller flushes `folder` once the run's last name is in place.
bool MakeBackup(int fd, const struct stat& old, int folder,
                const std::string& given_name, const std::string& day_name,
                bool read_whole, bool elsewhere, OwnEntry* entry,
                std::string* kept, Failure* failure);

// As MakeBackup (a hard link or a copy, by the same rule), but always under
// a numbered name (BackupCandidate of `name`, with "~" where `read_whole`):
// the first free one above the highest number of the day that counts as a
// backup in `folder` in either form (OpenCountingBackup; names others put
// there cannot push it to the end), marked where the process may mark it,
// and recorded in `entry`. When none is free, it fails
// (messages::kReasonBackupNameTaken).
bool MakeNumberedBackup(int fd, const struct stat& old, int folder,
                        const std::string& given_name, const std::string& name,
                        bool read_whole, bool elsewhere, OwnEntry* entry,
                        Failure* failure);

// The entry `name` of `folder` open for reading when it counts as a backup
// a run made there of a file that `owner` owns: a regular file of
// `owner`'s, and in a folder others may write one that carries a run's
// mark; else an invalid descriptor. Only a regular file is opened at all.
Descriptor OpenCountingBackup(int folder, const std::string& name,
                              uid_t owner);

}  // namespace files

#endif  // FILES_POSIX_BACKUP_H_
