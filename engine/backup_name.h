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
// path (/conf/ab gives /con_2024-05-17f/ab).
std::string MakeBackupPath(const std::string& path, platform::Date date);

// The name the file layer keeps the backup under, in the folder it holds
// the target in: the backup path's last component when the backup path
// lies in the target's folder (my_2024-05-17.ini). Otherwise the whole
// path, which names no entry of the target's folder and which the file
// layer refuses as the backup (files/file_system.h).
std::string BackupNameIn(const std::string& target_path,
                         const std::string& backup_path);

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
