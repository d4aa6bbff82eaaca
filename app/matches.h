// Matches: "zeilomat --json --match PATTERN...", the files each
// shell-style pattern names on this host, as the program itself finds them
// (files/posix/matching.h), one JSON document on standard output. The
// program's backups, in every form of their name (engine/backup_name.h),
// never match. A relative pattern is taken against the current folder.
// docs/zeilomat.1 describes the document.

#ifndef APP_MATCHES_H_
#define APP_MATCHES_H_

#include <cstdio>
#include <string>
#include <vector>

#include "files/posix/posix_file_system.h"

namespace app {

// Writes the document, one line, to `out`, unflushed, and the reason of
// each pattern whose folders could not be listed to `reasons`. Returns the
// exit code: 0 every pattern was followed, 1 one was not, 2 none given.
int WriteMatches(const std::vector<std::string>& patterns,
                 const std::string& current_directory,
                 files::PosixFileSystem& file_system, std::FILE* out,
                 std::FILE* reasons);

}  // namespace app

#endif  // APP_MATCHES_H_
