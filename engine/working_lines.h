// WorkingLines: the target's lines during a run, whichever way the run
// applies its records (IndexedLines, the general way; OnePassLines, one
// pass in file order), as the run's writer and whoever tells afterwards
// where each record's searches ended (RunRecorder, RecordChecks) see them.
//
// A Line names one line for good: a line as read by the offset where it
// starts in the text as read, an added line by the high bit and a number of
// its way's own. kNoLine is no line.

#ifndef ENGINE_WORKING_LINES_H_
#define ENGINE_WORKING_LINES_H_

#include <cstdint>
#include <string_view>

#include "engine/line_breaks.h"
#include "files/file_system.h"

namespace engine {

class WorkingLines {
 public:
  using Line = std::uint64_t;
  static constexpr Line kNoLine = ~Line{0};
  static constexpr Line kAdded = Line{1} << 63;

  static bool IsOriginalLine(Line line) { return (line & kAdded) == 0; }

  virtual std::int64_t Count() const = 0;
  // What every line is written with, chosen from the breaks the text was
  // cut at (ChooseLineEnd): the writer's and test mode's one answer.
  virtual LineEnd line_end() const = 0;
  // Every line followed by line_end(), the last one too, into `sink`.
  virtual void Write(files::ContentSink& sink) const = 0;

  // The text the lines as read are cut from.
  virtual std::string_view text_as_read() const = 0;
  // The line's text now: "# " before it once it was commented out.
  virtual std::string_view Get(Line line) const = 0;
  // The offset of the line as read that `line` is or stands after.
  virtual std::uint64_t OriginalAtOrBefore(Line line) const = 0;
  // Where `line` stands among the lines added after the same line as read:
  // 0 for a line as read, above 0 and growing downwards for added lines.
  virtual std::uint64_t OrderInGap(Line line) const = 0;

 protected:
  ~WorkingLines() = default;
};

}  // namespace engine

#endif  // ENGINE_WORKING_LINES_H_
