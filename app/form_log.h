// FormLog: the run log as the window keeps it. Every line goes to the log
// box and, as a stream line (see platform/standard_streams.h), to a stream
// (standard output), one line break after each; a text holding CR LF counts
// as several lines in both. What reaches the stream is left in its buffer:
// whoever ends a run flushes it.
//
// A warning, and the reason of a run that failed, go to a second stream
// (standard error) as "zeilomat: <place>: <what>", after the log lines
// before them went out. The log box shows the same text after them, set
// apart as a note (messages::NoteWarning, NoteReason). Notes are the
// window's alone: they never reach the first stream.

#ifndef APP_FORM_LOG_H_
#define APP_FORM_LOG_H_

#include <cstdio>
#include <string>

#include "engine/run_log.h"
#include "widgets/widgets.h"

namespace app {

class FormLog : public engine::RunLog {
 public:
  FormLog(widgets::TMemo& memo, std::FILE* out, std::FILE* warnings);
  void Append(std::string_view line) override;
  void Warn(std::string_view place, std::string_view what) override;
  // Why a run failed, as a warning goes: `reason` is UTF-8.
  void Reason(std::string_view path, std::string_view reason);
  // A line for the log box alone.
  void Note(std::string_view line) { memo_.Append(line); }
  // Empties the log box; what went to the stream stays there.
  void Clear() override { memo_.Clear(); }

 private:
  // Writes the line to the second stream and its text, as `note` makes
  // it, to the log box.
  void Tell(std::string_view place, std::string_view what,
            std::string (*note)(std::string_view shown));

  widgets::TMemo& memo_;
  std::FILE* out_;
  std::FILE* warnings_;
  // The stream's lines of the last log line, in a buffer every line uses
  // again.
  std::string shown_;
};

}  // namespace app

#endif  // APP_FORM_LOG_H_
