// Change run: one complete run, the work behind "Start". Reads the target
// and the change list, applies every usable change line in order, reports
// each step in the log and, when anything changed, keeps the old target
// under its dated backup name and puts the new content in its place (unless
// in test mode, which writes nothing).
//
// A UTF-8 byte-order mark at the start of either file is no part of its
// first line; the target keeps it when written. Change records that cannot
// do what they say are warned of (RunLog::Warn, record_checks.h) once the
// log is complete, or, when the write fails, before the failure leaves.
// After a write, what the file system tells about the file written
// (UpdateFile::Warning) is warned of last, under the target's path.
//
// A file that cannot be read puts its message in the log and ends the run
// early; the run hands back the file and the reason. What the file system's
// call during a wait for a lock throws (FileSystem::set_while_waiting)
// leaves the run as it is, before anything is written. A failure to write the
// target is not caught: the Exception, with its path and reason, leaves
// the run, and the target keeps its old bytes. Memory that runs out after
// the files were read leaves the run the same way, as the Exception
// "Zu wenig Arbeitsspeicher" naming the target.
//
// The run hashes the target's key parts under a key drawn from `random`
// for this run alone, so that nobody can write a target whose keys collide,
// and draws another one there if they collide all the same (KeyIndex). The
// first key is drawn before anything is read: when `random` gives no bytes
// for it, its Exception ("Zufallszahlen nicht verf\xFCgbar" from the
// system's source) leaves the run; a later key that cannot be had is simply
// not drawn. `random` is used only during the call.

#ifndef ENGINE_CHANGE_RUN_H_
#define ENGINE_CHANGE_RUN_H_

#include <optional>
#include <string>

#include "engine/run_log.h"
#include "engine/run_report.h"
#include "engine/run_settings.h"
#include "files/file_system.h"
#include "platform/clock.h"
#include "platform/exception.h"
#include "platform/random.h"

namespace engine {

// How a run ended.
struct RunOutcome {
  bool completed = false;  // "-- Ende --" logged
  // When a file could not be read: its failure, with the file's path and
  // the reason; the failure's message is the log's last line.
  std::optional<platform::Exception> failure = {};
  // When the run wrote the target: the backup it made, or the day's
  // earlier backup it kept instead (files::BackupOutcome), as paths beside
  // the target as given. Empty when there is none.
  std::string backup = {};
  std::string day_backup = {};
};

// With `report`, the run also fills it (run_report.h) as far as it gets:
// the records and edits once they are applied, `written` once the target
// was replaced, the warnings as they are told. A write that fails leaves
// it filled up to the write, with the warnings told before the failure.
RunOutcome RunChanges(const RunSettings& settings, RunLog& log,
                      files::FileSystem& file_system,
                      const platform::Clock& clock, platform::Random& random,
                      RunReport* report = nullptr);

}  // namespace engine

#endif  // ENGINE_CHANGE_RUN_H_
