// TempDir: a fresh folder for one test, removed with everything in it at
// the end; and small helpers for files and streams with exact bytes.

#ifndef TESTS_SUPPORT_TEMP_DIR_H_
#define TESTS_SUPPORT_TEMP_DIR_H_

#include <cstdio>
#include <string>
#include <vector>

namespace testing_support {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const {
    return path_ + "/" + name;
  }
  // The names in the folder, sorted.
  std::vector<std::string> Names() const;

 private:
  std::string path_;
};

void WriteBytes(const std::string& path, const std::string& bytes);
// The file's bytes; fails the test when it cannot be read.
std::string ReadBytes(const std::string& path);
bool Exists(const std::string& path);
// Everything written to `stream` (one that reads as well, such as
// std::tmpfile's) from its start.
std::string StreamBytes(std::FILE* stream);

}  // namespace testing_support

#endif  // TESTS_SUPPORT_TEMP_DIR_H_
