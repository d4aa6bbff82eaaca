#include "app/form_log.h"

#include <string>

#include "platform/messages.h"
#include "platform/standard_streams.h"
#include "widgets/log_lines.h"

namespace app {

FormLog::FormLog(widgets::TMemo& memo, std::FILE* out, std::FILE* warnings)
    : memo_(memo),
      out_(out),
      warnings_(warnings) {}

void FormLog::Append(std::string_view line) {
  memo_.Append(line);
  shown_.clear();
  widgets::ForEachLogLine(line, [this](std::string_view part) {
    platform::AppendStreamLine(part, shown_);
    shown_ += '\n';
  });
  // Standard output is a copy for scripts; a closed or full stream must not
  // stop the run. Its error flag keeps the failure for the end of the
  // program, which reports it.
  std::fwrite(shown_.data(), 1, shown_.size(), out_);
}

void FormLog::Warn(std::string_view place, std::string_view what) {
  Tell(place, what, messages::NoteWarning);
}

void FormLog::Reason(std::string_view path, std::string_view reason) {
  Tell(path, reason, messages::NoteReason);
}

void FormLog::Tell(std::string_view place, std::string_view what,
                   std::string (*note)(std::string_view shown)) {
  std::fflush(out_);
  platform::WriteReasonLine(warnings_, place, what);
  // The log box shows standard error's text, behind the note's word
  // instead of the program's name.
  std::string shown = platform::ReasonLine(place, what);
  memo_.Append(note(std::string_view(shown).substr(
      std::string_view(messages::kReasonPrefix).size())));
}

}  // namespace app
