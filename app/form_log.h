// FormLog: the run log as the window keeps it. Every line goes to the log
// box and, as a stream line (see platform/standard_streams.h), to a stream
// (standard output), one line break after each; a text holding CR LF counts
// as several lines in both. What reaches the stream is left in its buffer:
// whoever ends a run flushes it. A warning goes to a second stream
// (standard error) as "zeilomat: <place>: <what>", after the log lines
// before it went out, and not to the log box.

#ifndef APP_FORM_LOG_H_
#define APP_FORM_LOG_H_

#include <cstdio>
#include <exception>
#include <string>

#include "engine/run_log.h"
#include "widgets/widgets.h"

namespace app {

class FormLog : public engine::RunLog {
 public:
  FormLog(widgets::TMemo& memo, std::FILE* out, std::FILE* warnings);
  void Append(std::string_view line) override;
  void Warn(std::string_view place, std::string_view what) override;
  // Empties the log box; what went to the stream stays there.
  void Clear() override { memo_.Clear(); }

 private:
  widgets::TMemo& memo_;
  std::FILE* out_;
  std::FILE* warnings_;
  bool out_is_terminal_;
  // The stream's lines of the last log line, in a buffer every line uses
  // again.
  std::string shown_;
};

// Writes why a run failed: the failure's file (`target` when it names
// none) and its reason (its message when it gives none), as
// "zeilomat: <path>: <reason>".
void WriteReason(std::FILE* stream, const std::string& target,
                 const std::exception& failure);

}  // namespace app

#endif  // APP_FORM_LOG_H_
