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

std::vector<std::string> GivenArguments(
    const std::vector<std::string>& arguments) {
  std::vector<std::string> given;
  for (const std::string& argument : arguments)
    if (!argument.empty()) given.push_back(argument);
  return given;
}

}  // namespace

Request ReadRequest(const std::vector<std::string>& arguments) {
  std::vector<std::string> given = GivenArguments(arguments);
  if (given.size() != 1) return Request::kRun;
  if (given[0] == "--help" || given[0] == "-h") return Request::kHelp;
  if (given[0] == "--version") return Request::kVersion;
  return Request::kRun;
}

std::string HelpText() { return std::string(messages::kUsage) + messages::kHelp; }

std::string VersionText() { return messages::Version(ZEILOMAT_VERSION); }

CommandLine ReadCommandLine(const std::vector<std::string>& arguments,
                            const std::string& current_directory,
                            bool with_window) {
  std::vector<std::string> given = GivenArguments(arguments);
  CommandLine result;
  if (given.size() < 2 ||
      (!with_window && given.size() > 2 && given[2] != "-t")) {
    result.wrong_syntax = true;
    result.log_lines.push_back(messages::kWrongSyntax);
    return result;
  }
  result.settings.TargetPath =
      PathOf(given[0], 1, current_directory, result.log_lines);
  result.settings.ChangeListPath =
      PathOf(given[1], 2, current_directory, result.log_lines);
  if (!result.log_lines.empty()) {
    // A path was refused: as with wrong syntax, no run can start.
    result.settings = {};
    result.wrong_syntax = true;
    return result;
  }
  if (given.size() == 2) {
    result.settings.AutoRun = true;
    return result;
  }
  result.settings.TestMode = given[2] == "-t";
  if (result.settings.TestMode)
    result.log_lines.push_back(messages::kTestMode);
  return result;
}

}  // namespace app
