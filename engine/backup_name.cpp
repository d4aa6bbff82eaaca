#include "engine/backup_name.h"

#include <cstdio>

namespace engine {
namespace {

// Whether `text` is `shape`, where "9" stands for any digit and every other
// byte for itself.
bool Shaped(std::string_view text, std::string_view shape) {
  if (text.size() != shape.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    bool digit = text[i] >= '0' && text[i] <= '9';
    if (shape[i] == '9' ? !digit : text[i] != shape[i]) return false;
  }
  return true;
}

}  // namespace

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

bool IsBackupName(std::string_view name) {
  if (name.ends_with('~')) name.remove_suffix(1);
  // The last four bytes are the file's own; the date (and its number)
  // stand right before them.
  constexpr std::string_view kDate = "_9999-99-99";
  constexpr std::string_view kNumber = "_99";
  if (name.size() < kDate.size() + 4) return false;
  std::string_view stamp = name.substr(0, name.size() - 4);
  if (stamp.size() >= kDate.size() + kNumber.size() &&
      Shaped(stamp.substr(stamp.size() - kNumber.size()), kNumber) &&
      Shaped(stamp.substr(stamp.size() - kNumber.size() - kDate.size(),
                          kDate.size()),
             kDate))
    return true;
  return Shaped(stamp.substr(stamp.size() - kDate.size()), kDate);
}

}  // namespace engine
