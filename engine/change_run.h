// Change run: one complete run, the work behind "Start". Reads the target
// and the change list, applies every usable change line in order, reports
// each step in the log and, when anything changed, keeps the old target
// under its dated backup name and puts the new content in its place (unless
// in test mode, which writes nothing).
//
// A file that cannot be read puts its message in the log and ends the run
// early. A failure to write the target is not caught: the Exception leaves
// the run, and the target keeps its old bytes. Memory that runs out after
// the files were read leaves the run the same way, as the Exception
// "Zu wenig Arbeitsspeicher".
//
// The run hashes the target's key parts under a key drawn from the system's
// random source for this run alone, so that nobody can write a target whose
// keys collide; when the system gives no random bytes, the run fails with
// the Exception "Zufallszahlen nicht verfügbar" before it reads anything.

#ifndef ENGINE_CHANGE_RUN_H_
#define ENGINE_CHANGE_RUN_H_

#include "engine/run_log.h"
#include "engine/run_settings.h"
#include "engine/sip_hash.h"
#include "platform/clock.h"
#include "platform/file_system.h"

namespace engine {

// Returns true when the run completed ("-- Ende --" logged), false when it
// stopped early because a file could not be read.
bool RunChanges(const RunSettings& settings, RunLog& log,
                platform::FileSystem& files, const platform::Clock& clock);
// The same run with the key its index hashes under given.
bool RunChanges(const RunSettings& settings, RunLog& log,
                platform::FileSystem& files, const platform::Clock& clock,
                const HashKey& hash_key);

}  // namespace engine

#endif  // ENGINE_CHANGE_RUN_H_
