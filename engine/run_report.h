// Run report: what a run did, as data, for whoever must know it exactly (the
// program's machine-readable account, an undo of the run): one entry per
// change-list line with what became of it and where its searches ended,
// the warnings the run gave, and the run's edits in file order, from which
// every line of the result maps back to the target as read.
//
// The log and the warnings on standard error say the same in words: an
// added or changed record is the log's "A: " or "M: " line, and each
// warning here is the one standard error shows (RecordChecks), with a
// stable code beside its text.
//
// A run fills a report only when it is given one; the report then owns all
// its texts and outlives the run. Only what the run got to is filled: a
// run that could not read a file fills nothing beyond the target's lines.

#ifndef ENGINE_RUN_REPORT_H_
#define ENGINE_RUN_REPORT_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/line_breaks.h"

namespace engine {

// What became of one change-list line.
enum class RecordOutcome : std::uint8_t {
  kAdded,     // its key line was inserted under the anchor
  kChanged,   // its key line was commented out and followed by the new one
  kSame,      // its key line reads so already, or holds no "="
  kNoAnchor,  // no line has the anchor's key part
  kSkipped,   // empty after trimming, no TAB, or an empty Section or Key
};

// "added", "changed", "same", "no_anchor", "skipped".
std::string_view OutcomeName(RecordOutcome outcome);

// A line of the target a record's search ended at: a line as read, by its
// number, or a line this run inserted, by the change-list line of the
// record that inserted it. Neither is set when the search found nothing.
struct FoundLine {
  std::int64_t as_read = 0;      // from 1; 0 when it is no line as read
  std::int64_t inserted_by = 0;  // from 1; 0 when the run did not insert it
  bool found() const { return as_read != 0 || inserted_by != 0; }
};

// The kinds of warning, each with its stable code (WarningCode).
enum class WarningKind : std::uint8_t {
  kNoAnchor,         // "no_anchor": the anchor stands in no line
  kKeyNeverFound,    // "key_never_found": every run adds the key again
  kBelowHeader,      // "below_header": the key line is under a later header
  // In a folder whose name ends in ".d": the backup, named with "~" so that
  // the programs that read the folder skip it ("backup_skipped"), or the
  // day's earlier backup without "~", which they still read
  // ("backup_still_read").
  kBackupSkipped,
  kBackupStillRead,
  // A privileged run's target that belongs to another user in a folder
  // others may write ("foreign_owner"); the file layer words it.
  kForeignOwner,
};

std::string_view WarningCode(WarningKind kind);

struct RunWarning {
  WarningKind kind;
  std::int64_t record;  // its change-list line, from 1; 0 for the file's own
  std::string place;    // as standard error names it: "<list>:<line>", a path
  std::string text;     // UTF-8, as standard error shows it after the place
};

struct RecordReport {
  std::int64_t line;  // in the change list, from 1
  std::string Section;
  std::string Key;
  std::string Value;
  RecordOutcome outcome;
  FoundLine anchor;
  FoundLine key;  // an added record's key line is not found
};

// A line as read that a record commented out ("# " before it).
struct CommentedLine {
  std::int64_t line;    // as read, from 1
  std::int64_t record;  // the change-list line that commented it out
};

// A line a record inserted. Lines inserted after the same line as read
// stand in the order of the list, directly below it.
struct InsertedLine {
  std::int64_t after;   // the line as read it follows, from 1
  std::int64_t record;  // the change-list line that inserted it
  std::string text;     // as inserted, without any "# " put before it later
  // The change-list line of a later record that commented it out, or 0.
  std::int64_t commented_by = 0;
};

// The run's edits, each list in file order. The result is every line as
// read, "# " before those in `commented_out`, each followed by the lines
// of `inserted` after it ("# " before those a later record commented out).
struct RunEdits {
  std::vector<CommentedLine> commented_out;
  std::vector<InsertedLine> inserted;
};

// "LF" or "CRLF".
std::string_view LineEndName(LineEnd end);

struct RunReport {
  // Asked for before the run: when above 0, the run also keeps the
  // target's bytes before and after (or as test mode would write them),
  // each only when both are at most this many bytes.
  std::uint64_t text_bound = 0;
  std::optional<std::string> before;
  std::optional<std::string> after;

  // Both files were read and the records applied: the fields below are
  // filled (only target_lines is, when the change list could not be read).
  bool applied = false;
  std::int64_t target_lines = 0;  // as read
  std::vector<RecordReport> records;
  std::vector<RunWarning> warnings;  // in the order standard error has them
  RunEdits edits;
  // After every line of the target as written (or as test mode would
  // write it).
  LineEnd line_end = LineEnd::kCrLf;
  bool changed = false;  // something was, or in test mode would be, written
  bool written = false;  // the target was replaced
};

}  // namespace engine

#endif  // ENGINE_RUN_REPORT_H_
