#include "app/command_line.h"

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
  log_lines.push_back("Argument " + std::to_string(number) +
                      " ist zu lang: ein Pfad darf h\xF6" "chstens " +
                      std::to_string(platform::kMaxPathLength) +
                      " Byte lang sein");
  return {};
}

}  // namespace

CommandLine ReadCommandLine(const std::vector<std::string>& arguments,
                            const std::string& current_directory) {
  std::vector<std::string> given;
  for (const std::string& argument : arguments)
    if (!argument.empty()) given.push_back(argument);

  CommandLine result;
  if (given.size() < 2) {
    result.hide_start = true;
    result.log_lines.push_back("Falsche Syntax");
    return result;
  }
  result.settings.TargetPath =
      PathOf(given[0], 1, current_directory, result.log_lines);
  result.settings.ChangeListPath =
      PathOf(given[1], 2, current_directory, result.log_lines);
  result.show_paths = true;
  if (given.size() == 2) {
    result.settings.AutoRun = true;
    result.hide_start = true;
    return result;
  }
  result.settings.TestMode = given[2] == "-t";
  if (result.settings.TestMode)
    result.log_lines.push_back(
        "Test-Modus: es werden keine \xC4nderungen geschrieben !\r\n");
  return result;
}

}  // namespace app
