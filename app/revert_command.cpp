#include "app/revert_command.h"

#include <exception>

#include "app/command_line.h"
#include "app/form_log.h"
#include "app/run_failure.h"
#include "platform/exception.h"
#include "platform/messages.h"
#include "platform/path.h"
#include "platform/standard_streams.h"
#include "widgets/log_lines.h"

namespace app {
namespace {

// The log on a stream, as the window's copy of it goes to standard output,
// and the warnings on a second one.
class StreamLog : public engine::RunLog {
 public:
  StreamLog(std::FILE* out, std::FILE* warnings)
      : out_(out), warnings_(warnings) {}
  void Append(std::string_view line) override {
    shown_.clear();
    widgets::ForEachLogLine(line, [this](std::string_view part) {
      platform::AppendStreamLine(part, shown_);
      shown_ += '\n';
    });
    // A closed or full stream must not stop the revert; main reports it.
    std::fwrite(shown_.data(), 1, shown_.size(), out_);
  }
  void Clear() override {}
  void Warn(std::string_view place, std::string_view what) override {
    std::fflush(out_);
    platform::WriteReasonLine(warnings_, place, what);
  }

 private:
  std::FILE* out_;
  std::FILE* warnings_;
  std::string shown_;
};

// The absolute path of `argument`, or nothing when it is too long.
bool AbsoluteArgument(const std::string& argument,
                      const std::string& current_directory,
                      std::string* path) {
  if (argument.size() > kMaxArgumentLength) return false;
  *path = platform::AbsolutePath(argument, current_directory);
  return path->size() <= platform::kMaxPathLength;
}

}  // namespace

RevertCommandLine ReadRevertCommandLine(
    const std::vector<std::string>& arguments, std::size_t options_used,
    const std::string& current_directory) {
  RevertCommandLine result;
  std::size_t first = 0;
  if (arguments.size() > first && arguments[first] == "-t") {
    result.settings.TestMode = true;
    ++first;
  }
  std::size_t count = arguments.size() - first;
  // An empty argument, or "-t" or an option where a path belongs (the run's
  // "-t" after the files, say), is no path of a file to revert with: a file
  // of such a name is given as "./-t".
  bool misplaced = false;
  for (std::size_t i = first; i < arguments.size(); ++i)
    misplaced = misplaced || arguments[i].empty() || arguments[i] == "-t" ||
                IsOption(arguments[i]);
  if (count < 2 || count > 3 || misplaced) {
    result.wrong_syntax = true;
    result.log_lines.push_back(messages::kWrongSyntax);
    return result;
  }
  std::string* paths[] = {&result.settings.TargetPath,
                          &result.settings.ChangeListPath,
                          &result.settings.BackupPath};
  for (std::size_t i = 0; i < count; ++i) {
    if (!AbsoluteArgument(arguments[first + i], current_directory, paths[i])) {
      result.settings = {};
      result.wrong_syntax = true;
      result.log_lines.push_back(messages::ArgumentTooLong(
          static_cast<int>(options_used + first + i + 1),
          platform::kMaxPathLength));
      return result;
    }
  }
  if (result.settings.TestMode) result.log_lines.push_back(messages::kTestMode);
  return result;
}

int RunRevert(const Options& options, const std::string& current_directory,
              files::FileSystem& file_system, const platform::Clock& clock,
              platform::Random& random, std::FILE* out, std::FILE* err) {
  StreamLog log(out, err);
  RevertCommandLine command_line =
      ReadRevertCommandLine(options.arguments, options.options_used,
                            current_directory);
  for (const std::string& line : command_line.log_lines) log.Append(line);
  std::fflush(out);
  if (command_line.wrong_syntax) {
    std::fputs(messages::kRevertUsage, err);
    return 2;
  }
  const std::string& target = command_line.settings.TargetPath;
  try {
    engine::RevertOutcome outcome = engine::Revert(
        command_line.settings, log, file_system, clock, random);
    std::fflush(out);
    if (outcome.failure) WriteReason(err, target, *outcome.failure);
    return outcome.completed ? 0 : 1;
  } catch (const std::exception& e) {
    std::fflush(out);
    WriteReason(err, target, e);
    return 1;
  }
}

}  // namespace app
