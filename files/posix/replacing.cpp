#include "files/posix/replacing.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <utility>

#include "files/backup_names.h"
#include "files/posix/access.h"
#include "files/posix/backup.h"
#include "files/posix/entries.h"
#include "files/posix/new_file.h"
#include "files/posix/path_walk.h"
#include "platform/messages.h"

namespace files {
namespace {

bool SameFolder(int a, int b) {
  struct stat first, second;
  return fstat(a, &first) == 0 && fstat(b, &second) == 0 &&
         SameFile(first, second);
}

// A file or a folder we may not write is the target's fault, said before
// anything is made. `old` receives what the locked file is.
bool MayWrite(const LockedFile& locked, struct stat* old, Failure* failure) {
  const WalkedPath& walked = locked.walked;
  if (fstat(locked.fd.get(), old) != 0 ||
      faccessat(walked.folder.get(), walked.name.c_str(), W_OK, AT_EACCESS) !=
          0 ||
      faccessat(walked.folder.get(), ".", W_OK | X_OK, AT_EACCESS) != 0)
    return Failed(failure);
  return true;
}

// Whether the path as given still leads to the file we locked (a target
// whose folder was moved away is no longer the file that was asked for).
// `again` receives what the walk found.
bool StillLeadsToLocked(const std::string& path, const struct stat& old,
                        WalkedPath* again, Failure* failure) {
  if (!WalkPath(path, Privileged(), again, failure)) {
    // The last name alone is missing (the walk kept its folder): the
    // locked file went from the path.
    if (again->folder.valid())
      return Refused(failure, messages::kReasonPathChanged);
    return false;
  }
  if (!SameFile(again->status, old))
    return Refused(failure, messages::kReasonPathChanged);
  return true;
}

// Where the file system cannot exchange two names: the name is checked and
// then replaced, which leaves a moment between the two.
bool ReplaceName(NewFile& file, int folder, const std::string& name,
                 const struct stat& old, Failure* failure) {
  if (!NamedFile(folder, name, old))
    return Refused(failure, messages::kReasonPathChanged);
  if (renameat(folder, file.entry.name().c_str(), folder, name.c_str()) != 0)
    return Failed(failure);
  file.entry.Keep();
  return true;
}

// Gives the complete new file the name `name` in `folder`, where the file
// `old` stood when it was last looked at. Where the file system can, the
// two names are exchanged in one step and then checked: the temporary name
// must now hold `old`; otherwise the names are exchanged back.
bool TakeName(NewFile& file, int folder, const std::string& name,
              const struct stat& old, Failure* failure) {
  if (!NameNewFile(file, folder, name, failure)) return false;
  const char* temporary = file.entry.name().c_str();
  if (renameat2(folder, temporary, folder, name.c_str(), RENAME_EXCHANGE) !=
      0) {
    if (errno != EINVAL) return Failed(failure);
    return ReplaceName(file, folder, name, old, failure);
  }
  // At the moment of the exchange the name held our file; what stood there
  // instead of the locked file goes back, and our file, back under its
  // temporary name, goes with the failure.
  if (!NamedFile(folder, file.entry.name(), old)) {
    renameat2(folder, temporary, folder, name.c_str(), RENAME_EXCHANGE);
    return Refused(failure, messages::kReasonPathChanged);
  }
  file.entry.Keep();
  // The old file now has the temporary name, which goes; the backup, or
  // the old file's other names, keep it.
  OwnEntry old_name(folder, file.entry.name(), old);
  return true;
}

}  // namespace

bool ReplaceLocked(const std::string& path, const LockedFile& locked,
                   const Content& content, const std::string& backup_path,
                   BackupOutcome* outcome, Failure* failure,
                   bool numbered) {
  const WalkedPath& walked = locked.walked;
  struct stat old;
  if (!MayWrite(locked, &old, failure)) return false;
  // The backup belongs beside the path as given, in the folder held for it:
  // only the backup path's last component is used, in that folder.
  std::string backup_name;
  if (!backup_path.empty()) {
    std::optional<std::string> name = BackupNameIn(path, backup_path);
    if (!name) {
      failure->part = Failure::Part::kBackup;
      return Refused(failure, messages::kReasonBackupElsewhere);
    }
    backup_name = std::move(*name);
  }
  bool elsewhere =
      !SameFolder(walked.folder.get(), walked.given_folder.get());

  OwnEntry backup;
  std::string kept;
  bool read_whole = FolderReadWhole(path);
  bool backed_up =
      backup_name.empty() ||
      (numbered ? MakeNumberedBackup(locked.fd.get(), old,
                                     walked.given_folder.get(),
                                     walked.given_name, backup_name,
                                     read_whole, elsewhere, &backup, failure)
                : MakeBackup(locked.fd.get(), old, walked.given_folder.get(),
                             walked.given_name, backup_name, read_whole,
                             elsewhere, &backup, &kept, failure));
  if (!backed_up) {
    failure->part = Failure::Part::kBackup;
    return false;
  }
  NewFile file =
      WriteNewFile(walked.folder.get(), walked.name, old, content, failure);
  if (!file.fd.valid()) return false;
  WalkedPath again;
  if (!StillLeadsToLocked(path, old, &again, failure) ||
      !SetAccess(file.fd.get(), old, locked.fd.get(), false, failure) ||
      !TakeName(file, walked.folder.get(), walked.name, old, failure))
    return false;
  *outcome = BackupOutcome{
      .made = backup.named() ? backup.name() : std::string(), .kept = kept};
  backup.Keep();
  // One flush for both names (step 7 in replacing.h).
  SyncFolder(walked.folder.get());
  if (!backup_path.empty() && elsewhere)
    SyncFolder(walked.given_folder.get());
  return true;
}

}  // namespace files
