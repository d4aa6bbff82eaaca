// Revert: one run that undoes what one change list did to a target, and
// keeps what anybody else changed since. B is the backup (the target as it
// was before the change list was applied), R the lines of B with the change
// list applied by the program's own rule (RunChanges, in memory, nothing
// written), C the target now; lines are compared without their line ends
// and the byte-order mark.
//   R equals B: the list changes nothing there, nothing to undo.
//   C equals B: already as before.
//   C equals R: the target becomes B: the backup's bytes when the target's
//     bytes are exactly those the run wrote, else B's lines with the
//     target's line ends and mark.
//   Otherwise each block of the run's edits (revert_blocks.h) is put back
//     when all are clean; when one is not, nothing is written and each such
//     block is warned of by its lines in the target.
// A revert that writes is a run like any other: the target stays locked
// from its read to its write, the old target is kept, always under a
// numbered name of the day (files::UpdateFile::ReplaceKeepingNumbered),
// and the new content replaces it safely. Test mode writes nothing.
//
// The backup is the one given, read as any file is; or, when none is
// given, the newest beside the target (files::FileSystem::ReadNewestBackup,
// by BackupRank). Files that cannot be read, no backup found, a diff too
// large to compute and blocks that are not clean refuse the revert with a
// reason, as a run that cannot read its files stops. A failure to write
// leaves as the Exception it is, with the target's old bytes in place.

#ifndef ENGINE_REVERT_H_
#define ENGINE_REVERT_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/line_breaks.h"
#include "engine/run_log.h"
#include "files/file_system.h"
#include "platform/clock.h"
#include "platform/exception.h"
#include "platform/random.h"

namespace engine {

struct RevertSettings {
  std::string TargetPath;      // absolute
  std::string ChangeListPath;  // absolute
  std::string BackupPath;      // absolute, or empty: the newest found
  bool TestMode = false;
};

// What a revert found, as a whole.
enum class RevertResult {
  kRefused,         // nothing written: unreadable files, no backup, a block
                    // not clean, a diff too large, or a write that failed
  kNothingToUndo,   // the change list changes nothing in the backup
  kAlreadyAsBefore, // the target's lines are the backup's
  kReverted,        // put back (or, in test mode, would be)
};
const char* RevertResultName(RevertResult result);

// A block of the run's edits as found in the target: its lines there (from
// 1; `last` below `first` for a place between two lines), whether it is
// put back or was changed since, its lines that go and those that come
// back.
struct RevertedBlockReport {
  std::size_t first = 0, last = 0;
  bool clean = false;
  std::vector<std::string> removed, restored;
};

// What a revert did, for its account, when asked for.
struct RevertReport {
  RevertResult result = RevertResult::kRefused;
  std::vector<RevertedBlockReport> blocks;
  bool written = false;
  // The line end of what was (or would be) written.
  LineEnd line_end = LineEnd::kCrLf;
  // Asked for before the revert: when above 0, the target's bytes before
  // and after (or as test mode would write them) are kept where both are
  // at most that long.
  std::uint64_t text_bound = 0;
  std::optional<std::string> before, after;
};

struct RevertOutcome {
  bool completed = false;  // "-- Ende --" logged: done, or nothing to do
  // When the revert was refused: why, with the file it names.
  std::optional<platform::Exception> failure = {};
  std::string backup = {};  // the backup it undid to, once known
  std::string kept = {};    // where the target as it was went, if written
};

RevertOutcome Revert(const RevertSettings& settings, RunLog& log,
                     files::FileSystem& file_system,
                     const platform::Clock& clock, platform::Random& random,
                     RevertReport* report = nullptr);

}  // namespace engine

#endif  // ENGINE_REVERT_H_
