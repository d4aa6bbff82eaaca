#include "app/form_log.h"

#include <string>

#include "platform/display_text.h"
#include "platform/log_lines.h"

namespace app {

void FormLog::Append(std::string_view line) {
  memo_.Append(line);
  std::string shown;
  shown.reserve(line.size() + 1);
  platform::ForEachLogLine(line, [&shown](std::string_view part) {
    platform::AppendDisplayText(part, shown);
    shown += '\n';
  });
  // Standard output is a copy for scripts; a closed or full stream must not
  // stop the run, so its errors are not checked.
  std::fwrite(shown.data(), 1, shown.size(), out_);
}

}  // namespace app
