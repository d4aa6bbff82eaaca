// Matching: the files a shell-style pattern names ("*", "?" and "[...]" in
// any of its parts), found by listing each folder it passes through, each
// folder reached by the safe walk (path_walk.h) and listed through its own
// descriptor, never by name again. Names are taken in byte order; as the
// shell does, "*" and "?" match no leading dot. The last part matches no
// folder, the others only folders. A name `leave_out` refuses is left out
// (the program's backups); a folder of a pattern's part that is missing or
// no folder is passed by. A pattern without "*", "?" or "[" names itself.
// Failures as failure.h says.

#ifndef FILES_POSIX_MATCHING_H_
#define FILES_POSIX_MATCHING_H_

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "files/posix/failure.h"

namespace files {

struct Matched {
  std::vector<std::string> paths;     // the files, in order
  std::vector<std::string> left_out;  // the names refused, as paths
  std::string failed_folder;          // on failure: the folder not listed
};

// `pattern` is absolute, with "." and ".." resolved.
bool MatchPattern(const std::string& pattern, bool safe,
                  const std::function<bool(std::string_view)>& leave_out,
                  Matched* matched, Failure* failure);

}  // namespace files

#endif  // FILES_POSIX_MATCHING_H_
