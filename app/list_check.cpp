#include "app/list_check.h"

#include "app/json_document.h"
#include "app/run_failure.h"
#include "engine/change_list_check.h"
#include "platform/messages.h"
#include "platform/path.h"
#include "platform/standard_streams.h"

namespace app {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

}  // namespace

int WriteListCheck(const std::vector<std::string>& arguments,
                   const std::string& current_directory,
                   files::FileSystem& file_system, std::FILE* out,
                   std::FILE* reasons) {
  if (arguments.size() != 1 || arguments[0].empty()) {
    std::fputs(messages::kUsage, reasons);
    return 2;
  }
  using Json = JsonDocument::Json;
  JsonDocument document;
  const std::string path =
      platform::AbsolutePath(arguments[0], current_directory);
  Json problems = Json::array();
  Json failure = nullptr;
  try {
    std::string text = file_system.ReadFile(path);
    std::string_view list = text;
    if (list.starts_with(kByteOrderMark)) list.remove_prefix(3);
    for (const engine::ListProblem& problem : engine::CheckChangeList(list))
      problems.push_back({{"line", problem.line},
                          {"code", engine::ListProblemCode(problem.kind)},
                          {"text", platform::StreamLine(problem.text)}});
  } catch (const std::exception& e) {
    RunFailure line = FailureOf(path, e);
    failure = {{"path", document.Bytes(line.path)},
               {"reason", platform::StreamLine(line.reason)}};
    WriteReason(reasons, path, e);
  }
  bool failed = !failure.is_null();
  std::string text =
      document.Text({{"format", 1},
                     {"change_list", document.Bytes(arguments[0])},
                     {"problems", std::move(problems)},
                     {"failure", std::move(failure)}});
  text += '\n';
  std::fwrite(text.data(), 1, text.size(), out);
  return failed ? 1 : 0;
}

}  // namespace app
