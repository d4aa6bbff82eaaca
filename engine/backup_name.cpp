#include "engine/backup_name.h"

#include <cstdio>

#include "files/backup_names.h"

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
  return at > slash ? result.substr(slash + 1) : result;
}

std::optional<std::int64_t> BackupRank(const std::string& path,
                                       std::string_view name) {
  size_t slash = path.rfind('/');
  std::string_view own = path;
  if (slash != std::string::npos) own.remove_prefix(slash + 1);
  if (own.size() < 4) return std::nullopt;
  std::optional<files::BackupNameParts> parts = files::ReadBackupName(name);
  if (!parts || parts->back != own.substr(own.size() - 4) ||
      !files::IsFrontOf(parts->front, own.substr(0, own.size() - 4)))
    return std::nullopt;
  std::int64_t date = parts->date;
  return (date * 100 + parts->number) * 2 + (parts->marked ? 0 : 1);
}

}  // namespace engine
