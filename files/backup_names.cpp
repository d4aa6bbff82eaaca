#include "files/backup_names.h"

#include <cstdint>
#include <cstdio>

namespace files {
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

// The name with "_NN" before its last four bytes; 0 is the name itself.
std::string Numbered(const std::string& name, int number) {
  if (number == 0) return name;
  char suffix[16];
  std::snprintf(suffix, sizeof suffix, "_%02d", number);
  size_t at = name.size() < 4 ? 0 : name.size() - 4;
  return name.substr(0, at) + suffix + name.substr(at);
}

std::string WithMark(const std::string& name, int number, bool read_whole) {
  std::string candidate = Numbered(name, number);
  if (read_whole) candidate += '~';
  return candidate;
}

// FNV-1a: the same for a name in every run, which is all it must be; no
// name is looked up by it.
std::uint32_t NameHash(std::string_view name) {
  std::uint32_t hash = 2166136261u;
  for (unsigned char c : name) hash = (hash ^ c) * 16777619u;
  return hash;
}

// The number the digits of `text` give (all of them digits).
int Digits(std::string_view text) {
  int value = 0;
  for (char c : text) value = value * 10 + (c - '0');
  return value;
}

}  // namespace

std::optional<std::string> BackupNameIn(std::string_view path,
                                        std::string_view backup_path) {
  const std::string_view folder = path.substr(0, path.rfind('/') + 1);
  if (!backup_path.starts_with(folder)) return std::nullopt;
  std::string_view name = backup_path.substr(folder.size());
  if (name.empty() || name.find('/') != std::string_view::npos)
    return std::nullopt;
  return std::string(name);
}

std::string BesidePath(std::string_view path, std::string_view name) {
  return std::string(path.substr(0, path.rfind('/') + 1)).append(name);
}

std::string FirstBackupPath(std::string_view path,
                            std::string_view backup_path) {
  std::optional<std::string> name = BackupNameIn(path, backup_path);
  if (!name) return {};
  return BesidePath(path, BackupCandidate(*name, 0, FolderReadWhole(path)));
}

bool FolderReadWhole(std::string_view path) {
  size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return false;
  std::string_view folder = path.substr(0, slash);
  folder = folder.substr(folder.rfind('/') + 1);
  return folder.size() > 2 && folder.ends_with(".d");
}

std::string BackupCandidate(const std::string& name, int number,
                            bool read_whole) {
  std::string candidate = WithMark(name, number, read_whole);
  if (candidate.size() <= kNameMax || name.size() > kNameMax)
    return candidate;
  // The date and the last four bytes stay whole.
  constexpr size_t kDateAndEnd = 15;  // "_2026-12-15" and ".ini"
  size_t date_at = name.size() < kDateAndEnd ? 0 : name.size() - kDateAndEnd;
  char mark[16];
  std::snprintf(mark, sizeof mark, "-%08x",
                static_cast<unsigned>(NameHash(name)));
  size_t cut = candidate.size() - kNameMax + std::string_view(mark).size();
  size_t keep = date_at > cut ? date_at - cut : 0;
  // Not inside a character: a UTF-8 byte 10xxxxxx continues the one before.
  while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80)
    --keep;
  return WithMark(name.substr(0, keep) + mark + name.substr(date_at), number,
                  read_whole);
}

std::optional<BackupNameParts> ReadBackupName(std::string_view name) {
  BackupNameParts parts;
  parts.marked = name.ends_with('~');
  if (parts.marked) name.remove_suffix(1);
  // The last four bytes are the file's own; the date (and its number)
  // stand right before them.
  constexpr std::string_view kDate = "_9999-99-99";
  constexpr std::string_view kNumber = "_99";
  if (name.size() < kDate.size() + 4) return std::nullopt;
  parts.back = name.substr(name.size() - 4);
  std::string_view stamp = name.substr(0, name.size() - 4);
  if (stamp.size() >= kDate.size() + kNumber.size() &&
      Shaped(stamp.substr(stamp.size() - kNumber.size()), kNumber) &&
      Shaped(stamp.substr(stamp.size() - kNumber.size() - kDate.size(),
                          kDate.size()),
             kDate)) {
    parts.number = Digits(stamp.substr(stamp.size() - 2));
    if (parts.number < 1) return std::nullopt;
    stamp.remove_suffix(kNumber.size());
  } else if (!Shaped(stamp.substr(stamp.size() - kDate.size()), kDate)) {
    return std::nullopt;
  }
  std::string_view date = stamp.substr(stamp.size() - kDate.size());
  int month = Digits(date.substr(6, 2));
  int day = Digits(date.substr(9, 2));
  if (month < 1 || month > 12 || day < 1 || day > 31) return std::nullopt;
  parts.date = (Digits(date.substr(1, 4)) * 100 + month) * 100 + day;
  parts.front = stamp.substr(0, stamp.size() - kDate.size());
  return parts;
}

bool IsBackupName(std::string_view name) {
  return ReadBackupName(name).has_value();
}

}  // namespace files
