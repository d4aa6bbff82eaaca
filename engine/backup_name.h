// Backup name: where a run keeps the old target file, beside it in the
// target's folder.

#ifndef ENGINE_BACKUP_NAME_H_
#define ENGINE_BACKUP_NAME_H_

#include <string>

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

}  // namespace engine

#endif  // ENGINE_BACKUP_NAME_H_
