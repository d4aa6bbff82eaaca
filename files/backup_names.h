// Backup names: every name under which a run may keep the old bytes of its
// target, made here alone from the day's backup path (engine/backup_name.h):
// its last component in the target's folder, numbered and marked here. The
// file layer tries them in turn (files/posix/backup.h); a run in test mode
// names the first of them. Cannot fail.

#ifndef FILES_BACKUP_NAMES_H_
#define FILES_BACKUP_NAMES_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace files {

// The longest name a folder entry may have, in bytes.
inline constexpr size_t kNameMax = 255;

// How many further names a day's backup may take in a folder that others
// may write, "_01" to "_99" after the date.
inline constexpr int kFurtherNames = 99;

// The entry a backup path names in the folder of `path`, the path as given:
// the backup path's last component when what stands before it is that
// folder as given (my_2024-05-17.ini for /conf/my.ini and
// /conf/my_2024-05-17.ini, or for my.ini and my_2024-05-17.ini). Nothing
// when the backup path lies in another folder (/con_2024-05-17f/ab for
// /conf/ab) or ends in its "/": no backup is kept there.
std::optional<std::string> BackupNameIn(std::string_view path,
                                        std::string_view backup_path);

// The path of the entry `name` in the folder of `path`, the path as given.
std::string BesidePath(std::string_view path, std::string_view name);

// Where a replace of `path` that keeps the old content at `backup_path`
// keeps it when nothing stands in its way: the entry BackupNameIn names,
// with the "~" of a folder read whole (BackupCandidate number 0), beside
// `path` as given. Empty when the backup path would be refused.
std::string FirstBackupPath(std::string_view path,
                            std::string_view backup_path);

// Whether the folder of `path` is one that programs read whole: its name
// ends in ".d" and is more than that (/etc/php/8.2/cli/conf.d/20-mem.ini).
bool FolderReadWhole(std::string_view path);

// The backup name number `number` of the day's name `name`: 0 is `name`
// itself, 1 to kFurtherNames put "_01" to "_99" before its last four bytes,
// after the date (my_2026-12-15_01.ini). `read_whole` (a folder whose
// programs read it whole, see FolderReadWhole) appends the Unix backup mark
// "~", which those programs skip (20-mem_2026-12-15.ini~). Where the number
// or the "~" would make the name longer than kNameMax, the part before the
// date is cut short, at a UTF-8 character, and ends in "-" and eight hex
// digits of a hash of the whole day's name, so that two long names cut
// alike still get names of their own. The day's name itself is never cut:
// one too long stays too long.
std::string BackupCandidate(const std::string& name, int number,
                            bool read_whole);

// A name of a folder's entry read as a backup name, whatever its number and
// date: the date as "_yyyy-mm-dd" (a month 01 to 12, a day 01 to 31) and
// perhaps a number "_01" to "_99" before the last four bytes (the target's
// own), perhaps "~" after them. Names cut short keep that end, so they have
// it too; the file the backup is of need not be there.
struct BackupNameParts {
  std::string_view front;  // before the date
  std::string_view back;   // the last four bytes
  int date = 0;            // yyyymmdd
  int number = 0;          // 0 for the day's name itself
  bool marked = false;     // "~" at the end
};
std::optional<BackupNameParts> ReadBackupName(std::string_view name);

// Whether the name has the form of a backup name (ReadBackupName).
bool IsBackupName(std::string_view name);

}  // namespace files

#endif  // FILES_BACKUP_NAMES_H_
