#include "app/form_log.h"

#include <string>

#include "platform/display_text.h"
#include "platform/exception.h"
#include "platform/standard_streams.h"
#include "widgets/log_lines.h"

namespace app {

FormLog::FormLog(widgets::TMemo& memo, std::FILE* out, std::FILE* warnings)
    : memo_(memo),
      out_(out),
      warnings_(warnings),
      out_is_terminal_(platform::IsTerminal(out)) {}

void FormLog::Append(std::string_view line) {
  memo_.Append(line);
  shown_.clear();
  widgets::ForEachLogLine(line, [this](std::string_view part) {
    platform::AppendStreamLine(part, out_is_terminal_, shown_);
    shown_ += '\n';
  });
  // Standard output is a copy for scripts; a closed or full stream must not
  // stop the run. Its error flag keeps the failure for the end of the
  // program, which reports it.
  std::fwrite(shown_.data(), 1, shown_.size(), out_);
}

void FormLog::Warn(std::string_view place, std::string_view what) {
  std::fflush(out_);
  platform::WriteReasonLine(warnings_, place, what);
}

void WriteReason(std::FILE* stream, const std::string& target,
                 const std::exception& failure) {
  const auto* file = dynamic_cast<const platform::Exception*>(&failure);
  bool has_path = file != nullptr && !file->path().empty();
  bool has_reason = file != nullptr && !file->reason().empty();
  platform::WriteReasonLine(
      stream, has_path ? file->path() : target,
      has_reason ? file->reason() : platform::DisplayText(failure.what()));
}

}  // namespace app
