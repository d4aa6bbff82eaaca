#include "app/matches.h"

#include "app/json_document.h"
#include "app/run_failure.h"
#include "files/backup_names.h"
#include "platform/messages.h"
#include "platform/path.h"
#include "platform/standard_streams.h"

namespace app {

int WriteMatches(const std::vector<std::string>& patterns,
                 const std::string& current_directory,
                 files::PosixFileSystem& file_system, std::FILE* out,
                 std::FILE* reasons) {
  if (patterns.empty()) {
    std::fputs(messages::kUsage, reasons);
    return 2;
  }
  using Json = JsonDocument::Json;
  JsonDocument document;
  Json matches = Json::array();
  int exit_code = 0;
  for (const std::string& pattern : patterns) {
    std::string absolute = platform::AbsolutePath(pattern, current_directory);
    Json paths = Json::array();
    Json left_out = Json::array();
    Json failure = nullptr;
    try {
      files::Matched matched =
          file_system.Match(absolute, files::IsBackupName);
      for (const std::string& path : matched.paths)
        paths.push_back(document.Bytes(path));
      for (const std::string& path : matched.left_out)
        left_out.push_back(document.Bytes(path));
    } catch (const std::exception& e) {
      RunFailure line = FailureOf(absolute, e);
      failure = {{"path", document.Bytes(line.path)},
                 {"reason", platform::StreamLine(line.reason)}};
      WriteReason(reasons, absolute, e);
      exit_code = 1;
    }
    matches.push_back({{"pattern", document.Bytes(pattern)},
                       {"paths", std::move(paths)},
                       {"left_out", std::move(left_out)},
                       {"failure", std::move(failure)}});
  }
  std::string text =
      document.Text({{"format", 1}, {"matches", std::move(matches)}});
  text += '\n';
  std::fwrite(text.data(), 1, text.size(), out);
  return exit_code;
}

}  // namespace app
