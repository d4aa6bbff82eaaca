// The revert's command line and run: "zeilomat --revert [-t] MY.INI
// WERTE.INI [BACKUP]" undoes what WERTE.INI did to MY.INI (engine/revert.h),
// always without a window. The log goes to `out` as the run's log does,
// warnings and the reason of a refusal or failure to `err` as
// "zeilomat: <path>: <reason>". Exit codes: 0 reverted, or nothing to do;
// 1 refused or failed, nothing written; 2 wrong syntax (the revert's usage
// line on `err`), nothing read.

#ifndef APP_REVERT_COMMAND_H_
#define APP_REVERT_COMMAND_H_

#include <cstdio>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "engine/revert.h"
#include "files/file_system.h"
#include "platform/clock.h"
#include "platform/random.h"

namespace app {

struct RevertCommandLine {
  engine::RevertSettings settings;
  bool wrong_syntax = false;
  std::vector<std::string> log_lines;  // to write before the run, in order
};

// `arguments` are those after "--revert" (`options_used` of them stood
// before, counted in the numbers of the log). "-t" may come first, then MY.INI,
// WERTE.INI and BACKUP (which may be left out), none of them empty and
// nothing after them; relative paths are taken against
// `current_directory`, and each must be short enough (as for a run).
RevertCommandLine ReadRevertCommandLine(
    const std::vector<std::string>& arguments, std::size_t options_used,
    const std::string& current_directory);

int RunRevert(const Options& options, const std::string& current_directory,
              files::FileSystem& file_system, const platform::Clock& clock,
              platform::Random& random, std::FILE* out, std::FILE* err);

}  // namespace app

#endif  // APP_REVERT_COMMAND_H_
