#include "engine/backup_name.h"

#include <cstdio>
#include <string_view>

#include "files/backup_names.h"

namespace engine {

std::string MakeBackupPath(const std::string& path, platform::Date date) {
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "_%04d-%02d-%02d", date.year, date.month,
                date.day);
  size_t at = path.size() < 4 ? 0 : path.size() - 4;
  std::string result = path;
  result.insert(at, stamp);
  return result;
}

std::optional<std::int64_t> BackupRank(const std::string& path,
                                       std::string_view name) {
  size_t slash = path.rfind('/');
  std::string_view own = path;
  if (slash != std::string::npos) own.remove_prefix(slash + 1);
  if (own.size() < 4) return std::nullopt;
  std::optional<files::BackupNameParts> parts = files::ReadBackupName(name);
  if (!parts) return std::nullopt;
  // Only the name a run gives this target's backup of that day and number
  // (BackupCandidate, shortened forms included), never one that merely
  // looks alike.
  platform::Date day{.year = parts->date / 10000,
                     .month = parts->date / 100 % 100,
                     .day = parts->date % 100};
  if (name != files::BackupCandidate(MakeBackupPath(std::string(own), day),
                                     parts->number, parts->marked))
    return std::nullopt;
  std::int64_t date = parts->date;
  return (date * 100 + parts->number) * 2 + (parts->marked ? 0 : 1);
}

}  // namespace engine
