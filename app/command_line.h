// Command line: the program's whole configuration. The arguments (after the
// program's name, each counted, empty ones too) select one of four modes:
// fewer than two, or an empty first or second one, is wrong syntax; two
// start an automatic run; three or more a manual one, in test mode when the
// third is exactly "-t" (an empty third is another third argument).
// Without a window a third argument other than "-t" is wrong syntax too:
// nobody would be asked before a mistyped test switch became a run that
// writes. Arguments after the third are ignored. A first argument that
// begins with "--" is an option, never a path (a file of such a name is
// given as "./--name"): a lone "--help", "-h" or "--version" asks for a
// text instead of a run, "--json" for the run's account, "--revert" for a
// revert (app/revert_command.h; "--json --revert" for its account), and any
// other makes the command line wrong syntax (ReadRequest). Requests are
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

enum class Request {
  kRun,       // a run, with or without a window (ReadCommandLine)
  kHelp,      // "--help" or "-h" alone
  kVersion,   // "--version" alone
  kAccount,   // "--json [--diff] MY.INI WERTE.INI [-t]": a run, windowless,
              // its account on standard output (account.h)
  kMatch,     // "--json --match PATTERN...": the targets patterns name
  kCheck,     // "--json --check WERTE.INI": a change list's records
  kRevert,    // "[--json [--diff]] --revert [-t] MY.INI WERTE.INI [BACKUP]":
              // a revert, windowless (revert_command.h; its account,
              // account.h)
  kWrongOption,  // an option that is none of these, or misplaced
};

struct Options {
  Request request = Request::kRun;
  bool json = false;  // "--json" first: the account on standard output
  bool diff = false;  // "--diff" after "--json"
  // The arguments after the options (all of them for kRun), and how many
  // options stood before them.
  std::vector<std::string> arguments;
  size_t options_used = 0;
};

Options ReadRequest(const std::vector<std::string>& arguments);

// Whether `argument`, standing first, is an option.
bool IsOption(const std::string& argument);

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
