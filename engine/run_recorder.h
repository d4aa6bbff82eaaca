// RunRecorder: what each applied record found, kept in a few words a
// record while the run works, and made into the run's RunReport once the
// records are applied. A run keeps one only when it was asked for a
// report.

#ifndef ENGINE_RUN_RECORDER_H_
#define ENGINE_RUN_RECORDER_H_

#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/indexed_lines.h"
#include "engine/record_checks.h"
#include "engine/run_report.h"

namespace engine {

class RunRecorder {
 public:
  // After the record of change-list line `line_number` (from 1) was
  // applied, in the order of the change list.
  void Applied(std::int64_t line_number, const RecordFound& found) {
    applied_.push_back({line_number, found});
  }

  // Fills the report's target_lines, records and edits: every line of
  // `change_text` (the change list as read, without its byte-order mark)
  // is one record, skipped unless it was applied; `lines` are the target's
  // lines after the records were applied.
  void Fill(std::string_view change_text, const IndexedLines& lines,
            RunReport& report) const;

 private:
  struct Entry {
    std::int64_t line_number;
    RecordFound found;
  };
  std::vector<Entry> applied_;
};

}  // namespace engine

#endif  // ENGINE_RUN_RECORDER_H_
