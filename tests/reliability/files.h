// Files and folders for the reliability tests: a large input, what else a
// folder holds, a file's mode, owner and immutable attribute, the line
// count the reading rules give, and a small file system of its own.

#ifndef TESTS_RELIABILITY_FILES_H_
#define TESTS_RELIABILITY_FILES_H_

#include <sys/types.h>

#include <ostream>
#include <string>
#include <vector>

namespace reliability {

// "[Net]" and `count` key lines: large enough that a run takes a while.
std::string ManyLines(int count);

// The names in `folder` that are not in `expected`.
std::vector<std::string> Others(const std::string& folder,
                                const std::vector<std::string>& expected);

// The mode of `path` itself (a link is not followed), or 0.
mode_t ModeOf(const std::string& path);

// A file's bytes, owner and mode, to compare before and after.
struct FileState {
  std::string bytes;
  uid_t uid = 0;
  gid_t gid = 0;
  mode_t mode = 0;
  bool operator==(const FileState&) const = default;
};

// How a test failure shows a FileState.
void PrintTo(const FileState& state, std::ostream* out);

// The state of `path` itself (a link is not followed); a test fails when
// it is missing.
FileState StateOf(const std::string& path);

// The lines a file's bytes hold by the reading rules (first NUL ends the
// text; CR, LF and CR LF end a line; a final break starts no line).
size_t LineCount(const std::string& bytes);

// Sets (or clears) the immutable attribute; false when the file system
// does not offer it.
bool SetImmutable(const std::string& path, bool on);

// A folder of a given size on a file system of its own, where the system
// lets us mount one; unmounted again at the end. It is a folder of root's
// that only root may write (0755), like the test's own folders.
class SmallDisk {
 public:
  SmallDisk(const std::string& folder, const std::string& size);
  ~SmallDisk();
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;
  bool mounted() const { return mounted_; }

 private:
  std::string folder_;
  bool mounted_;
};

}  // namespace reliability

#endif  // TESTS_RELIABILITY_FILES_H_
