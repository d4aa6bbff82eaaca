#include "engine/backup_name.h"

#include <cstdio>

namespace engine {
namespace {

// The number the `count` decimal digits at the start of `text` give, or -1.
int Digits(std::string_view text, size_t count) {
  if (text.size() < count) return -1;
  int value = 0;
  for (size_t i = 0; i < count; ++i) {
    if (text[i] < '0' || text[i] > '9') return -1;
    value = value * 10 + (text[i] - '0');
  }
  return value;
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

std::optional<std::int64_t> BackupRank(const std::string& path,
                                       std::string_view name) {
  size_t slash = path.rfind('/');
  std::string_view own = path;
  if (slash != std::string::npos) own.remove_prefix(slash + 1);
  if (own.size() < 4) return std::nullopt;
  std::string_view front = own.substr(0, own.size() - 4);
  std::string_view back = own.substr(own.size() - 4);
  bool marked = name.ends_with('~');
  if (marked) name.remove_suffix(1);
  if (!name.ends_with(back)) return std::nullopt;
  name.remove_suffix(back.size());
  // "_yyyy-mm-dd", then "_nn" or nothing, at the end.
  int number = 0;
  if (name.size() >= 3 && name[name.size() - 3] == '_') {
    number = Digits(name.substr(name.size() - 2), 2);
    if (number < 1) return std::nullopt;
    name.remove_suffix(3);
  }
  if (name.size() < 11) return std::nullopt;
  std::string_view stamp = name.substr(name.size() - 11);
  if (stamp[0] != '_' || stamp[5] != '-' || stamp[8] != '-')
    return std::nullopt;
  int year = Digits(stamp.substr(1), 4);
  int month = Digits(stamp.substr(6), 2);
  int day = Digits(stamp.substr(9), 2);
  if (year < 0 || month < 1 || month > 12 || day < 1 || day > 31)
    return std::nullopt;
  name.remove_suffix(11);
  // The part before the date: the target's own, or, for a name that would
  // pass the longest a name may be, the start of it cut short, then "-"
  // and eight hex digits (files/backup_names.h).
  if (name != front) {
    constexpr size_t kCutMark = 9;
    if (name.size() < kCutMark || name[name.size() - kCutMark] != '-' ||
        name.substr(name.size() - 8).find_first_not_of("0123456789abcdef") !=
            std::string_view::npos ||
        !front.starts_with(name.substr(0, name.size() - kCutMark)))
      return std::nullopt;
  }
  std::int64_t date = (year * 100 + month) * 100 + day;
  return (date * 100 + number) * 2 + (marked ? 0 : 1);
}

}  // namespace engine
