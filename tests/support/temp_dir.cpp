/*
 * Creates and removes a test's own folder, and reads and writes files and streams byte for byte.
 * Failures in creating the folder, writing a file or opening one to read are reported to the
 * running test without ending it.
 */
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace testing_support {

TempDir::TempDir() {
  std::string pattern =
      (std::filesystem::temp_directory_path() / "zeilomat-test-XXXXXX").string();
  // mkdtemp replaces the X's in place, so pattern then holds the real path.
  if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
  path_ = pattern;
}

TempDir::~TempDir() {
  // Taking an error code keeps remove_all from throwing a filesystem error out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> TempDir::Names() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path_))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) ADD_FAILURE() << "cannot write " << path;
}

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    ADD_FAILURE() << "cannot read " << path;
    return {};
  }
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

bool Exists(const std::string& path) {
  std::error_code ignored;
  // Looks at the link itself, so a symbolic link whose target is gone still exists.
  return std::filesystem::exists(std::filesystem::symlink_status(path, ignored));
}

std::string StreamBytes(std::FILE* stream) {
  std::fflush(stream);
  std::rewind(stream);
  std::string bytes;
  // c is an int so that the byte 0xFF stays distinct from EOF.
  for (int c; (c = std::fgetc(stream)) != EOF;) bytes += static_cast<char>(c);
  return bytes;
}

}  // namespace testing_support
