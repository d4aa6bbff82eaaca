// Backup name: where a run keeps the old target file, beside it in the
// target's folder, and how a name found there tells which backup it is.

#ifndef ENGINE_BACKUP_NAME_H_
#define ENGINE_BACKUP_NAME_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/clock.h"

namespace engine {

// The path with "_" and the date as yyyy-mm-dd inserted before its last
// four bytes (its ".ini"), or at the start of a path shorter than four
// bytes: /conf/my.ini on 17 May 2024 gives /conf/my_2024-05-17.ini. A last
// name shorter than four bytes puts the date into the folder's part of the
// path (/conf/ab gives /con_2024-05-17f/ab), where the file layer keeps no
// backup: it keeps one only under the last component of a backup path in
// the target's folder (files::UpdateFile::Replace).
std::string MakeBackupPath(const std::string& path, platform::Date date);

// Where `name`, an entry of the target's folder, stands among the backups
// of the target `path`: higher is newer, by the date in the name, then by
// its number (the day's name before "_01" to "_99"), then the name without
// "~" before the one with it. Every form a backup of the target takes
// counts: my_2024-05-17.ini, my_2024-05-17_01.ini, both with "~"
// appended, and each of them with the part before the date cut short and
// ended in "-" and eight hex digits, as a name that would pass the longest
// a name may be is made (read by files::ReadBackupName, the one rule of a
// backup name's form). Nothing for any other name, and for every name when the
// target's last name is shorter than four bytes (it has no backups beside
// it).
std::optional<std::int64_t> BackupRank(const std::string& path,
                                       std::string_view name);

}  // namespace engine

#endif  // ENGINE_BACKUP_NAME_H_
