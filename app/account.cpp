#include "app/account.h"

#include <optional>
#include <vector>

#include "app/json_document.h"
#include "app/revert_command.h"
#include "app/run_failure.h"
#include "engine/change_run.h"
#include "engine/revert.h"
#include "engine/run_report.h"
#include "platform/messages.h"
#include "platform/random_source.h"
#include "platform/standard_streams.h"
#include "widgets/log_lines.h"

namespace app {
namespace {

using Json = JsonDocument::Json;

// A text for people as the program's streams show it.
std::string Shown(std::string_view text) { return platform::StreamLine(text); }

// The log's lines, each as standard output shows it; the warnings go to
// standard error as they do without the account.
class AccountLog : public engine::RunLog {
 public:
  explicit AccountLog(std::FILE* warnings) : warnings_(warnings) {}
  void Append(std::string_view line) override {
    widgets::ForEachLogLine(
        line, [this](std::string_view part) { lines.push_back(Shown(part)); });
  }
  void Clear() override {}
  void Warn(std::string_view place, std::string_view what) override {
    platform::WriteReasonLine(warnings_, place, what);
  }
  std::vector<std::string> lines;

 private:
  std::FILE* warnings_;
};

Json Number(std::int64_t number) {
  return number == 0 ? Json(nullptr) : Json(number);
}

Json Path(const std::string& path, JsonDocument& document) {
  return path.empty() ? Json(nullptr) : document.Bytes(path);
}

Json Warnings(const engine::RunReport& report, std::int64_t record) {
  Json warnings = Json::array();
  for (const engine::RunWarning& warning : report.warnings)
    if (warning.record == record)
      warnings.push_back({{"code", engine::WarningCode(warning.kind)},
                          {"text", Shown(warning.text)}});
  return warnings;
}

Json Records(const engine::RunReport& report, JsonDocument& document) {
  Json records = Json::array();
  for (const engine::RecordReport& r : report.records)
    records.push_back({{"line", r.line},
                       {"section", document.Bytes(r.Section)},
                       {"key", document.Bytes(r.Key)},
                       {"value", document.Bytes(r.Value)},
                       {"outcome", engine::OutcomeName(r.outcome)},
                       {"anchor_line", Number(r.anchor.as_read)},
                       {"anchor_inserted_by", Number(r.anchor.inserted_by)},
                       {"key_line", Number(r.key.as_read)},
                       {"key_inserted_by", Number(r.key.inserted_by)},
                       {"warnings", Warnings(report, r.line)}});
  return records;
}

// Wrong syntax: the log's lines but "Falsche Syntax" and the usage line
// go to `reasons`; no document. The exit code.
int WrongSyntax(const std::vector<std::string>& log_lines, const char* usage,
                std::FILE* reasons) {
  for (const std::string& line : log_lines)
    if (line != messages::kWrongSyntax)
      platform::WriteStreamLine(reasons, line);
  std::fputs(usage, reasons);
  return 2;
}

// With "--diff": the target's texts, or that they were left out, or null
// for both when the target was never read.
void AddTexts(Json& account, const std::optional<std::string>& before,
              const std::optional<std::string>& after, bool read,
              JsonDocument& document) {
  if (before && after) {
    account["before"] = document.Bytes(*before);
    account["after"] = document.Bytes(*after);
  } else if (read) {
    account["diff_omitted"] = true;
  } else {
    account["before"] = nullptr;
    account["after"] = nullptr;
  }
}

Json FailureField(const std::optional<RunFailure>& failure,
                  JsonDocument& document) {
  return failure ? FailureValue(*failure, document) : Json(nullptr);
}

// Writes the document, one line, to `out`.
void WriteDocument(const JsonDocument& document, const Json& account,
                   std::FILE* out) {
  std::string text = document.Text(account);
  text += '\n';
  std::fwrite(text.data(), 1, text.size(), out);
}

// Runs `run` into `outcome`; what failed, whether the run said so in its
// outcome or threw (the target could not be written), with its reason
// written to `reasons`. A run that threw leaves `outcome` as it was.
template <typename Outcome, typename Run>
std::optional<RunFailure> RunInto(Outcome& outcome, const std::string& target,
                                  std::FILE* reasons, Run run) {
  try {
    outcome = run();
    if (!outcome.failure) return std::nullopt;
    WriteReason(reasons, target, *outcome.failure);
    return FailureOf(target, *outcome.failure);
  } catch (const std::exception& e) {
    WriteReason(reasons, target, e);
    return FailureOf(target, e);
  }
}

}  // namespace

int WriteRunAccount(const Options& options,
                    const std::string& current_directory,
                    files::FileSystem& file_system,
                    const platform::Clock& clock, std::FILE* out,
                    std::FILE* reasons) {
  CommandLine command_line = ReadCommandLine(
      options.arguments, current_directory, /*with_window=*/false);
  if (command_line.wrong_syntax || options.request == Request::kWrongOption)
    return WrongSyntax(command_line.log_lines, messages::kUsage, reasons);
  const engine::RunSettings& settings = command_line.settings;
  AccountLog log(reasons);
  for (const std::string& line : command_line.log_lines) log.Append(line);
  engine::RunReport report;
  if (options.diff) report.text_bound = kDiffBound;
  // When the target could not be written, the report tells what the run
  // had done until then.
  engine::RunOutcome outcome;
  const std::optional<RunFailure> failure =
      RunInto(outcome, settings.TargetPath, reasons, [&] {
        platform::SystemRandom random;
        return engine::RunChanges(settings, log, file_system, clock, random,
                                  &report);
      });

  JsonDocument document;
  Json account = {
      {"format", 1},
      {"target", document.Bytes(options.arguments[0])},
      {"change_list", document.Bytes(options.arguments[1])},
      {"test_mode", settings.TestMode},
      {"changed", report.changed},
      {"written", report.written},
      {"backup", Path(outcome.backup, document)},
      {"day_backup", Path(outcome.day_backup, document)},
      {"line_ends", report.applied ? Json(engine::LineEndName(report.line_end))
                                   : Json(nullptr)},
      {"records", Records(report, document)},
      {"warnings", Warnings(report, 0)},
      {"log", log.lines},
      {"failure", FailureField(failure, document)}};
  if (options.diff)
    AddTexts(account, report.before, report.after, report.applied, document);
  WriteDocument(document, account, out);
  return failure ? 1 : 0;
}

int WriteRevertAccount(const Options& options,
                       const std::string& current_directory,
                       files::FileSystem& file_system,
                       const platform::Clock& clock, std::FILE* out,
                       std::FILE* reasons) {
  RevertCommandLine command_line = ReadRevertCommandLine(
      options.arguments, options.options_used, current_directory);
  if (command_line.wrong_syntax)
    return WrongSyntax(command_line.log_lines, messages::kRevertUsage,
                       reasons);
  const engine::RevertSettings& settings = command_line.settings;
  AccountLog log(reasons);
  for (const std::string& line : command_line.log_lines) log.Append(line);
  engine::RevertReport report;
  if (options.diff) report.text_bound = kDiffBound;
  engine::RevertOutcome outcome;
  const std::optional<RunFailure> failure =
      RunInto(outcome, settings.TargetPath, reasons, [&] {
        platform::SystemRandom random;
        return engine::Revert(settings, log, file_system, clock, random,
                              &report);
      });
  // A revert whose write failed threw, and left no failure in its outcome:
  // it is refused.
  if (failure && !outcome.failure)
    report.result = engine::RevertResult::kRefused;

  JsonDocument document;
  Json blocks = Json::array();
  for (const engine::RevertedBlockReport& block : report.blocks) {
    Json removed = Json::array();
    Json restored = Json::array();
    for (const std::string& line : block.removed)
      removed.push_back(document.Bytes(line));
    for (const std::string& line : block.restored)
      restored.push_back(document.Bytes(line));
    blocks.push_back({{"first_line", block.first},
                      {"last_line", block.last},
                      {"outcome", block.clean ? "reverted" : "changed_since"},
                      {"removed", std::move(removed)},
                      {"restored", std::move(restored)}});
  }
  const std::vector<std::string>& given = options.arguments;
  size_t first = !given.empty() && given[0] == "-t" ? 1 : 0;
  bool would_write = report.result == engine::RevertResult::kReverted;
  Json account = {
      {"format", 1},
      {"revert", true},
      {"target", document.Bytes(given[first])},
      {"change_list", document.Bytes(given[first + 1])},
      {"test_mode", settings.TestMode},
      {"outcome", engine::RevertResultName(report.result)},
      {"changed", would_write},
      {"written", report.written},
      {"reverted_to", Path(outcome.backup, document)},
      {"backup", Path(outcome.kept, document)},
      {"line_ends", would_write ? Json(engine::LineEndName(report.line_end))
                                : Json(nullptr)},
      {"blocks", std::move(blocks)},
      {"log", log.lines},
      {"failure", FailureField(failure, document)}};
  // A refused revert, its write failed included, wrote nothing: no texts.
  const bool refused = report.result == engine::RevertResult::kRefused;
  if (options.diff)
    AddTexts(account, refused ? std::nullopt : report.before,
             refused ? std::nullopt : report.after, !refused, document);
  WriteDocument(document, account, out);
  return failure ? 1 : 0;
}

}  // namespace app
