// Backup path: the name under which a run keeps the old target file.

#ifndef ENGINE_BACKUP_PATH_H_
#define ENGINE_BACKUP_PATH_H_

#include <string>

#include "platform/clock.h"

namespace engine {

// "_" and the date as yyyy-mm-dd inserted before the last four bytes of the
// path (its ".ini"), or at the start of a path shorter than four bytes:
// /conf/my.ini on 17 May 2024 gives /conf/my_2024-05-17.ini.
std::string MakeBackupPath(const std::string& path, platform::Date date);

}  // namespace engine

#endif  // ENGINE_BACKUP_PATH_H_
