/*
 * Splices a date stamp into a copy of the path by byte count alone.
 */
#include "engine/backup_path.h"

#include <cstdio>

namespace engine {

std::string MakeBackupPath(const std::string& path, platform::Date date) {
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "_%04d-%02d-%02d", date.year, date.month,
                date.day);
  // size() is unsigned, so for "ab" a bare subtraction would wrap and insert would throw.
  size_t at = path.size() < 4 ? 0 : path.size() - 4;
  std::string result = path;
  result.insert(at, stamp);
  return result;
}

}  // namespace engine
