// Account: "zeilomat --json [--diff] MY.INI WERTE.INI [-t]", a run as the
// two- and three-argument forms start it, always without a window, that
// writes one JSON document on standard output instead of the log's lines:
// what the run did, record by record, from the run's report
// (engine/run_report.h). Standard error gets what it gets without the
// option (the warnings, the reason of a failure); wrong syntax writes no
// document, only the usage on standard error. docs/zeilomat.1 describes
// the document field by field.

#ifndef APP_ACCOUNT_H_
#define APP_ACCOUNT_H_

#include <cstdio>
#include <string>

#include "app/command_line.h"
#include "files/file_system.h"
#include "platform/clock.h"

namespace app {

// The largest target whose texts before and after "--diff" puts in the
// document, in bytes.
inline constexpr std::uint64_t kDiffBound = 1 << 20;

// Runs as `options` say (kAccount) and writes the document, one line, to
// `out`, unflushed. Returns the exit code: 0 the run completed, 1 it
// stopped early, 2 wrong syntax.
int WriteRunAccount(const Options& options,
                    const std::string& current_directory,
                    files::FileSystem& file_system,
                    const platform::Clock& clock, std::FILE* out,
                    std::FILE* reasons);

// "zeilomat --json [--diff] --revert [-t] MY.INI WERTE.INI [BACKUP]": the
// revert (engine/revert.h) as "--revert" starts it, with its account on
// `out` instead of the log: its outcome as a whole ("reverted",
// "already_as_before", "nothing_to_undo", "refused") and one per block of
// the change list's edits. Exit codes as the revert's (revert_command.h).
int WriteRevertAccount(const Options& options,
                       const std::string& current_directory,
                       files::FileSystem& file_system,
                       const platform::Clock& clock, std::FILE* out,
                       std::FILE* reasons);

}  // namespace app

#endif  // APP_ACCOUNT_H_
