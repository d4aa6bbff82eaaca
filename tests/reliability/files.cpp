#include "tests/reliability/files.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "tests/support/temp_dir.h"

namespace reliability {

std::string ManyLines(int count) {
  std::string text = "[Net]\r\n";
  char line[64];
  for (int i = 0; i < count; ++i) {
    // A line takes 32 bytes while the index has at most six digits, so 10000 lines make 7 + 320000
    // bytes.
    std::snprintf(line, sizeof line, "key%06d=some value of a line\r\n", i);
    text += line;
  }
  return text;
}

std::vector<std::string> Others(const std::string& folder,
                                const std::vector<std::string>& expected) {
  std::vector<std::string> others;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::string name = entry.path().filename().string();
    if (std::find(expected.begin(), expected.end(), name) == expected.end())
      others.push_back(name);
  }
  return others;
}

mode_t ModeOf(const std::string& path) {
  struct stat status = {};
  lstat(path.c_str(), &status);
  return status.st_mode;
}

void PrintTo(const FileState& state, std::ostream* out) {
  *out << state.uid << ":" << state.gid << " " << std::oct << state.mode
       << std::dec << " " << testing::PrintToString(state.bytes);
}

FileState StateOf(const std::string& path) {
  struct stat status = {};
  EXPECT_EQ(0, lstat(path.c_str(), &status)) << path;
  return {testing_support::ReadBytes(path), status.st_uid, status.st_gid,
          status.st_mode & 07777};
}

size_t LineCount(const std::string& bytes) {
  std::string text = bytes.substr(0, bytes.find('\0'));
  size_t lines = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' || text[i] == '\n') {
      ++lines;
      // CR LF counts once: "a\r\nb" gives 1 at the CR, skips the LF, then counts the unfinished
      // "b", 2 in all.
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else if (i + 1 == text.size()) {
      ++lines;
    }
  }
  return lines;
}

bool SetImmutable(const std::string& path, bool on) {
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  int flags = 0;
  bool done = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (done) {
    // Starting from the flags just read keeps the file's other attributes as they were.
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    done = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  close(fd);
  return done;
}

SmallDisk::SmallDisk(const std::string& folder, const std::string& size)
    : folder_(folder) {
  std::filesystem::create_directory(folder);
  // A folder of root's like any other, not a shared sticky one (tmpfs's
  // own default), where other rules hold.
  mounted_ = mount("tmpfs", folder.c_str(), "tmpfs", 0,
                   ("size=" + size + ",mode=0755").c_str()) == 0;
}

SmallDisk::~SmallDisk() {
  // A lazy unmount detaches the folder even while something still has a file open there.
  if (mounted_) umount2(folder_.c_str(), MNT_DETACH);
}

}  // namespace reliability
