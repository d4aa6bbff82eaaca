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

#include "platform/exception.h"
#include "platform/file_system.h"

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

// Files in memory. Updating is not offered: only whole reads and writes.
class MemoryFiles : public platform::FileSystem {
 public:
  std::string ReadFile(const std::string& path) override {
    auto found = files_.find(path);
    if (found == files_.end())
      throw platform::Exception(platform::OpenFailedMessage(path));
    return found->second;
  }
  std::unique_ptr<platform::UpdateFile> OpenForUpdate(
      const std::string& path) override {
    throw platform::Exception(platform::OpenFailedMessage(path));
  }
  void WriteFile(const std::string& path, std::string_view content) override {
    files_[path] = std::string(content);
  }

 private:
  std::map<std::string, std::string> files_;
};

}  // namespace fuzz

#endif  // TESTS_FUZZ_FUZZ_SUPPORT_H_
