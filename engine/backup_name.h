// Backup name: the name under which a run keeps the old target file, in the
// target's folder.

#ifndef ENGINE_BACKUP_NAME_H_
#define ENGINE_BACKUP_NAME_H_

#include <string>

#include "platform/clock.h"

namespace engine {

// "_" and the date as yyyy-mm-dd inserted before the last four bytes of the
// path (its ".ini"), or at the start of a path shorter than four bytes, and
// the path's folder left out: /conf/my.ini on 17 May 2024 gives
// my_2024-05-17.ini. A last name shorter than four bytes puts the date into
// the folder's part of the path (/conf/ab gives /con_2024-05-17f/ab): then
// the whole path comes back, which names no entry of the target's folder
// and which the file layer refuses as the backup (files/file_system.h).
std::string MakeBackupName(const std::string& path, platform::Date date);

}  // namespace engine

#endif  // ENGINE_BACKUP_NAME_H_
