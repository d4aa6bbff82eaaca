// Support for the fuzz targets: a failed property aborts with its reason (the
// fuzzer then keeps the input), a plain model of how bytes become lines, and
// a file system held in memory.

#ifndef TESTS_FUZZ_FUZZ_SUPPORT_H_
#define TESTS_FUZZ_FUZZ_SUPPORT_H_

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "files/file_system.h"
#include "platform/exception.h"
#include "platform/messages.h"

namespace fuzz {

inline void Require(bool holds, const char* property) {
  if (holds) return;
  std::fprintf(stderr, "property broken: %s\n", property);
  std::abort();
}

// The reading rules written as plainly as possible, to compare the engine
// with: the first NUL ends the text; CR, LF and CR LF each end a line; a
// break at the very end starts no further line.
inline std::vector<std::string> ModelLines(std::string_view bytes) {
  bytes = bytes.substr(0, bytes.find('\0'));
  std::vector<std::string> lines;
  std::string line;
  bool open = false;
  for (size_t i = 0; i < bytes.size(); ++i) {
    char c = bytes[i];
    if (c == '\r' || c == '\n') {
      lines.push_back(line);
      line.clear();
      open = false;
      if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
    } else {
      line += c;
      open = true;
    }
  }
  if (open) lines.push_back(line);
  return lines;
}

inline bool IsTrimmedByte(char c) {
  return static_cast<unsigned char>(c) <= 0x20;
}

inline std::string_view ModelTrim(std::string_view s) {
  while (!s.empty() && IsTrimmedByte(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsTrimmedByte(s.back())) s.remove_suffix(1);
  return s;
}

// The change run's steps written as plainly as the rules read, on a plain
// list of lines: a model to hold the engine's fast structures against.
struct ModelRecord {
  std::string section, key, value;
};

inline ModelRecord ModelParse(std::string_view line) {
  std::string_view rest = ModelTrim(line);
  ModelRecord record;
  size_t tab = rest.find('\t');
  if (tab != std::string_view::npos) {
    record.section = rest.substr(0, tab);
    rest.remove_prefix(tab + 1);
  }
  tab = rest.find('\t');
  record.key = rest.substr(0, tab);
  if (tab != std::string_view::npos) record.value = rest.substr(tab + 1);
  return record;
}

inline std::string_view ModelKeyPart(std::string_view line) {
  std::string_view part = ModelTrim(line);
  part = part.substr(0, part.find('#'));
  while (!part.empty() && IsTrimmedByte(part.back())) part.remove_suffix(1);
  part = part.substr(0, part.find('='));
  while (!part.empty() && IsTrimmedByte(part.back())) part.remove_suffix(1);
  return part;
}

inline long ModelFind(const std::vector<std::string>& lines, size_t start,
                      std::string_view key) {
  if (key.empty()) return -1;
  for (size_t i = start; i < lines.size(); ++i)
    if (ModelKeyPart(lines[i]) == key) return static_cast<long>(i);
  return -1;
}

// Applies one record; returns whether the lines changed, and adds the log
// line it writes to `log`.
inline bool ModelSetKey(std::vector<std::string>& lines,
                        std::vector<std::string>& log,
                        const ModelRecord& record) {
  long anchor = ModelFind(lines, 0, record.section);
  if (anchor < 0) return false;
  long found = ModelFind(lines, static_cast<size_t>(anchor), record.key);
  if (found < 0) {
    std::string added = record.key;
    if (!record.value.empty()) added += "=" + record.value;
    lines.insert(lines.begin() + anchor + 1, added);
    log.push_back("A: " + added);
    return true;
  }
  std::string old = lines[static_cast<size_t>(found)];
  size_t equals = old.find('=');
  if (equals == std::string::npos) return false;
  std::string updated = old.substr(0, equals + 1) + record.value;
  if (updated == old) return false;
  lines[static_cast<size_t>(found)] = "# " + old;
  lines.insert(lines.begin() + found + 1, updated);
  log.push_back("M: " + updated);
  return true;
}

inline std::string ModelJoin(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// Files in memory. Updating is not offered: only whole reads and writes.
class MemoryFiles : public platform::FileSystem {
 public:
  std::string ReadFile(const std::string& path) override {
    auto found = files_.find(path);
    if (found == files_.end())
      throw platform::Exception(messages::CannotOpen(path));
    return found->second;
  }
  std::unique_ptr<platform::UpdateFile> OpenForUpdate(
      const std::string& path) override {
    throw platform::Exception(messages::CannotOpen(path));
  }
  void WriteFile(const std::string& path, std::string_view content) override {
    files_[path] = std::string(content);
  }

 private:
  std::map<std::string, std::string> files_;
};

}  // namespace fuzz

#endif  // TESTS_FUZZ_FUZZ_SUPPORT_H_
