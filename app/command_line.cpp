#include "app/command_line.h"

#include "platform/messages.h"
#include "platform/path.h"

namespace app {
namespace {

std::string PathOf(const std::string& argument, int number,
                   const std::string& current_directory,
                   std::vector<std::string>& log_lines) {
  if (argument.size() <= kMaxArgumentLength) {
    std::string path = platform::AbsolutePath(argument, current_directory);
    if (path.size() <= platform::kMaxPathLength) return path;
  }
  log_lines.push_back(
      messages::ArgumentTooLong(number, platform::kMaxPathLength));
  return {};
}

// Whether the arguments allow no run: fewer than two, an empty path (an
// unset variable, most often, which must not move the next argument into
// its place), or, without a window, a third argument other than "-t".
bool WrongSyntax(const std::vector<std::string>& arguments, bool with_window) {
  if (arguments.size() < 2 || arguments[0].empty() || arguments[1].empty() ||
      IsOption(arguments[0]))
    return true;
  return !with_window && arguments.size() > 2 && arguments[2] != "-t";
}

}  // namespace

bool IsOption(const std::string& argument) {
  return argument.starts_with("--");
}

Options ReadRequest(const std::vector<std::string>& arguments) {
  Options options{.arguments = arguments};
  if (arguments.size() == 1) {
    if (arguments[0] == "--help" || arguments[0] == "-h")
      options.request = Request::kHelp;
    if (arguments[0] == "--version") options.request = Request::kVersion;
    if (options.request != Request::kRun) return options;
  }
  size_t next = 0;
  if (!arguments.empty() && arguments[0] == "--json") {
    options.json = true;
    options.request = Request::kAccount;
    ++next;
  }
  if (options.json && next < arguments.size() && arguments[next] == "--diff") {
    options.diff = true;
    ++next;
  }
  if (next < arguments.size() && arguments[next] == "--revert") {
    options.request = Request::kRevert;
    ++next;
  } else if (!options.json) {
    // A run; any other option makes its command line wrong syntax.
    return options;
  } else if (!options.diff && next < arguments.size() &&
             arguments[next] == "--match") {
    options.request = Request::kMatch;
    ++next;
  } else if (!options.diff && next < arguments.size() &&
             arguments[next] == "--check") {
    options.request = Request::kCheck;
    ++next;
  }
  if (options.request != Request::kRevert && next < arguments.size() &&
      IsOption(arguments[next]))
    options.request = Request::kWrongOption;
  options.arguments.assign(arguments.begin() + next, arguments.end());
  options.options_used = next;
  return options;
}

std::string HelpText() { return std::string(messages::kUsage) + messages::kHelp; }

std::string VersionText() { return messages::Version(ZEILOMAT_VERSION); }

CommandLine ReadCommandLine(const std::vector<std::string>& arguments,
                            const std::string& current_directory,
                            bool with_window) {
  CommandLine result;
  if (WrongSyntax(arguments, with_window)) {
    result.wrong_syntax = true;
    result.log_lines.push_back(messages::kWrongSyntax);
    return result;
  }
  result.settings.TargetPath =
      PathOf(arguments[0], 1, current_directory, result.log_lines);
  result.settings.ChangeListPath =
      PathOf(arguments[1], 2, current_directory, result.log_lines);
  if (!result.log_lines.empty()) {
    // A path was refused: as with wrong syntax, no run can start.
    result.settings = {};
    result.wrong_syntax = true;
    return result;
  }
  if (arguments.size() == 2) {
    result.settings.AutoRun = true;
    return result;
  }
  result.settings.TestMode = arguments[2] == "-t";
  if (result.settings.TestMode)
    result.log_lines.push_back(messages::kTestMode);
  return result;
}

}  // namespace app
