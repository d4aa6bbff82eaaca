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
// told, in change-list order, when the run's log is complete
// (ForEachWarning).

#ifndef ENGINE_RECORD_CHECKS_H_
#define ENGINE_RECORD_CHECKS_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/change_list.h"
#include "engine/working_lines.h"
#include "engine/run_report.h"
#include "files/backup_names.h"
#include "files/file_system.h"

namespace engine {

// Where a record's search for its anchor and its key ended (kNoLine for
// what was not found), what became of the record, and the line it
// inserted, if it did.
struct RecordFound {
  WorkingLines::Line anchor = WorkingLines::kNoLine;
  WorkingLines::Line key = WorkingLines::kNoLine;
  WorkingLines::Line inserted = WorkingLines::kNoLine;
  RecordOutcome outcome = RecordOutcome::kNoAnchor;
};

class RecordChecks {
 public:
  // `text` is the target's text as its lines are cut from it, before the
  // lines are made of it.
  explicit RecordChecks(std::string_view text);
  // From the offsets of the text's header lines, in increasing order, for
  // whoever read each line already (IsHeaderKeyPart).
  explicit RecordChecks(std::vector<std::uint64_t> headers)
      : headers_(std::move(headers)) {}

  // After the record of change-list line `line_number` (from 1) was
  // applied. The texts `record` views must stay valid until ForEachWarning.
  void Check(std::int64_t line_number, const ChangeRecord& record,
             const RecordFound& found, const WorkingLines& lines);

  // Calls `each(kind, record, place, what)` for each finding, with its
  // place "<change list>:<line>" and what is wrong, in the order of the
  // change list; and, when the target's folder is named like a folder that
  // programs read whole (files::FolderReadWhole) and `backup` tells where
  // the old bytes went (made, or in test mode would be made; or the day's
  // earlier backup kept), for that backup's name (record 0, the target's
  // path as its place): one with "~" at its end, which those programs
  // skip, or the day's backup without it, which they still read. Null
  // `backup`: nothing written. The views last for the call.
  template <typename Each>
  void ForEachWarning(std::string_view change_list_path,
                      std::string_view target_path,
                      const files::BackupOutcome* backup,
                      const WorkingLines& lines, Each each) const;

 private:
  struct Finding {
    std::int64_t line_number;
    WarningKind kind;
    std::string_view text;        // the anchor or the key
    std::uint64_t header;  // kBelowHeader: the holding header's offset
  };

  // Offsets of the header lines as read, in increasing order.
  std::vector<std::uint64_t> headers_;
  std::vector<Finding> findings_;
};

// Whether `key` can never equal a line's key part.
bool KeyNeverFound(std::string_view key);

// The text of a warning, which standard error shows after its place: of
// `subject` (an anchor, a key, a backup's path), and for kBelowHeader of
// the line `header`.
std::string WarningText(WarningKind kind, std::string_view subject,
                        std::string_view header = {});

template <typename Each>
void RecordChecks::ForEachWarning(std::string_view change_list_path,
                                  std::string_view target_path,
                                  const files::BackupOutcome* backup,
                                  const WorkingLines& lines,
                                  Each each) const {
  std::string place;
  for (const Finding& finding : findings_) {
    place.clear();
    place.append(change_list_path).append(":").append(
        std::to_string(finding.line_number));
    std::string_view header;
    if (finding.kind == WarningKind::kBelowHeader)
      header = lines.Get(finding.header);
    each(finding.kind, finding.line_number, std::string_view(place),
         std::string_view(WarningText(finding.kind, finding.text, header)));
  }
  if (backup == nullptr || !files::FolderReadWhole(target_path)) return;
  auto tell = [&](WarningKind kind, std::string_view name) {
    each(kind, std::int64_t{0}, target_path,
         std::string_view(WarningText(kind, name)));
  };
  if (!backup->made.empty()) {
    tell(WarningKind::kBackupSkipped, backup->made);
  } else if (backup->kept.ends_with('~')) {
    tell(WarningKind::kBackupSkipped, backup->kept);
  } else if (!backup->kept.empty()) {
    tell(WarningKind::kBackupStillRead, backup->kept);
  }
}

// Whether a line is a header, told from its key part (KeyPartOf) and
// whether the key part ended at an "=" (rather than a "#" or the line's
// end): the text before any "#" then holds an "=", which no header does.
inline bool IsHeaderKeyPart(std::string_view key_part, bool cut_at_equals) {
  return !cut_at_equals && key_part.size() >= 2 && key_part.front() == '[' &&
         key_part.back() == ']';
}

}  // namespace engine

#endif  // ENGINE_RECORD_CHECKS_H_
