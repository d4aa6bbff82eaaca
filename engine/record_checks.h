// Record checks: the change records that cannot do what they say, told to
// whoever runs the program without a word in the run's log. A record is
// named when its anchor is in no line; when its key can never equal a key
// part ("#" or "=" in it, or a blank or control character at an end), so
// that every run adds it again; and when the key line found for it stands
// below a later section header than its anchor (the search for a key is
// not bounded by the next header), naming the section that holds it: the
// last header above the key line as the lines stand when the record is
// applied. A section header is a line whose text
// before any "#", trimmed, is "[" ... "]" and holds no "=": such a line is
// never changed by a run.
//
// The checks cost a pass over the target's text for its headers and then
// O(log n) a record; what they find is kept in a few bytes a record and
// told, in change-list order, when the run's log is complete (Tell).

#ifndef ENGINE_RECORD_CHECKS_H_
#define ENGINE_RECORD_CHECKS_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/change_list.h"
#include "engine/indexed_lines.h"
#include "engine/run_log.h"
#include "files/file_system.h"

namespace engine {

// Where a record's search for its anchor and its key ended: kNoLine for
// what was not found.
struct RecordFound {
  IndexedLines::Line anchor = IndexedLines::kNoLine;
  IndexedLines::Line key = IndexedLines::kNoLine;
};

class RecordChecks {
 public:
  // `text` is the target's text as its lines are cut from it, before the
  // lines are made of it.
  explicit RecordChecks(std::string_view text);

  // After the record of change-list line `line_number` (from 1) was
  // applied. `record` must stay valid until Tell.
  void Check(std::int64_t line_number, const ChangeFields& record,
             const RecordFound& found, const IndexedLines& lines);

  // Tells each finding as "<change list>:<line>" and what is wrong, in the
  // order of the change list; and, when the target's folder is named like
  // a folder that programs read whole (files::FolderReadWhole) and
  // `backup` tells where the old bytes went (made, or in test mode would
  // be made; or the day's earlier backup kept), that backup's name: one
  // with "~" at its end, which those programs skip, or the day's backup
  // without it, which they still read. Null `backup`: nothing written.
  void Tell(RunLog& log, std::string_view change_list_path,
            std::string_view target_path, const files::BackupOutcome* backup,
            const IndexedLines& lines) const;

 private:
  enum class Kind : std::uint8_t { kNoAnchor, kKeyNeverFound, kBelowHeader };
  struct Finding {
    std::int64_t line_number;
    Kind kind;
    std::string_view text;        // the anchor or the key
    std::uint64_t header;  // kBelowHeader: the holding header's offset
  };

  // Offsets of the header lines as read, in increasing order.
  std::vector<std::uint64_t> headers_;
  std::vector<Finding> findings_;
};

// Whether `key` can never equal a line's key part.
bool KeyNeverFound(std::string_view key);

}  // namespace engine

#endif  // ENGINE_RECORD_CHECKS_H_
