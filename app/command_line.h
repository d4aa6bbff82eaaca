// Command line: the program's whole configuration. The arguments (after the
// program's name, each counted, empty ones too) select one of four modes:
// fewer than two, or an empty first or second one, is wrong syntax; two
// start an automatic run; three or more a manual one, in test mode when the
// third is exactly "-t" (an empty third is another third argument).
// Without a window a third argument other than "-t" is wrong syntax too:
// nobody would be asked before a mistyped test switch became a run that
// writes. Arguments after the third are ignored. A lone "--help", "-h" or
// "--version" asks for a text instead of a run, and a first argument
// "--revert" for a revert (app/revert_command.h); any other first argument
// that begins with "--" is an option the program does not know, wrong
// syntax (a file of such a name is given as "./--name"). All of this is
// read before any window is opened.

#ifndef APP_COMMAND_LINE_H_
#define APP_COMMAND_LINE_H_

#include <string>
#include <vector>

#include "engine/run_settings.h"

namespace app {

// What start-up must do with the window.
struct CommandLine {
  engine::RunSettings settings;
  bool wrong_syntax = false;  // no run can start: no paths, no "Start"
  // The labels show the two paths.
  bool show_paths() const { return !wrong_syntax; }
  // Nobody presses "Start" for an automatic run either.
  bool hide_start() const { return wrong_syntax || settings.AutoRun; }
  std::vector<std::string> log_lines;  // to append to the log, in order
};

enum class Request { kRun, kHelp, kVersion, kRevert, kWrongOption };

Request ReadRequest(const std::vector<std::string>& arguments);

// Usage, what the program does, its exit codes and where its manual page
// is: lines in the program's own bytes, each ending in LF.
std::string HelpText();

// "zeilomat " and the build's version, ending in LF.
std::string VersionText();

// The longest argument accepted, in bytes.
inline constexpr size_t kMaxArgumentLength = 4096;

// Relative paths are taken against `current_directory`. An argument whose
// path would be too long is refused with a log line, and the command line
// then counts as wrong syntax: no paths, no "Start", no run. `with_window`
// tells whether a window shows, that is, whether a person presses "Start".
CommandLine ReadCommandLine(const std::vector<std::string>& arguments,
                            const std::string& current_directory,
                            bool with_window);

}  // namespace app

#endif  // APP_COMMAND_LINE_H_
