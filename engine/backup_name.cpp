/*
 * Builds the dated name by byte positions alone, without looking for a dot.
 */
#include "engine/backup_name.h"

#include <cstdio>

namespace engine {

std::string MakeBackupName(const std::string& path, platform::Date date) {
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "_%04d-%02d-%02d", date.year, date.month,
                date.day);
  size_t at = path.size() < 4 ? 0 : path.size() - 4;
  std::string result = path;
  result.insert(at, stamp);
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return result;
  // With the stamp inserted behind the slash, the slash's index in path still holds in result.
  return at > slash ? result.substr(slash + 1) : result;
}

}  // namespace engine
