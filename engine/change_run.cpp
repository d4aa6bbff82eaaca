#include "engine/change_run.h"

#include <cerrno>
#include <memory>
#include <new>
#include <optional>
#include <string>

#include "engine/backup_path.h"
#include "engine/change_list.h"
#include "engine/indexed_lines.h"
#include "engine/indexed_set_key.h"
#include "engine/line_breaks.h"
#include "platform/exception.h"
#include "platform/messages.h"
#include "platform/random_source.h"

namespace engine {
namespace {

// Runs `read`; on failure logs nothing yet and hands back the failure. A
// file too large to hold or to index counts as one that cannot be read.
template <typename Read>
std::optional<platform::Exception> ReadFailure(const std::string& path,
                                               Read read) {
  try {
    read();
  } catch (const platform::Exception& e) {
    return e;
  } catch (const std::bad_alloc&) {
    return platform::ReadFailed(path, messages::kReasonTooLarge);
  }
  return std::nullopt;
}

// Logs the message of a file that could not be read; the run ends there.
RunOutcome StoppedAt(const platform::Exception& failure, RunLog& log) {
  log.Append(failure.what());
  return RunOutcome{.completed = false, .failure = failure};
}

}  // namespace

RunOutcome RunChanges(const RunSettings& settings, RunLog& log,
                      platform::FileSystem& files,
                      const platform::Clock& clock) {
  // The first key is drawn here, so that a system without random bytes
  // stops the run before it reads anything; a later draw that fails only
  // leaves the index without a new key.
  HashKey first;
  platform::FillRandom(&first, sizeof first);
  bool first_given = false;
  return RunChanges(
      settings, log, files, clock,
      [first, first_given]() mutable -> std::optional<HashKey> {
        if (!first_given) {
          first_given = true;
          return first;
        }
        HashKey fresh;
        try {
          platform::FillRandom(&fresh, sizeof fresh);
        } catch (const platform::Exception&) {
          return std::nullopt;
        }
        return fresh;
      });
}

RunOutcome RunChanges(const RunSettings& settings, RunLog& log,
                      platform::FileSystem& files,
                      const platform::Clock& clock, HashKeySource hash_keys) {
  // Every wait for a lock from here on shares the run's one deadline.
  files.StartRun();
  const HashKey hash_key = hash_keys().value();
  // The change list is read before the target is locked, so that a change
  // list that is the target itself can still be read; its outcome is
  // reported in its usual place below.
  std::string change_text;
  std::optional<platform::Exception> changes_error = ReadFailure(
      settings.ChangeListPath,
      [&] { change_text = files.ReadFile(settings.ChangeListPath); });

  // A run that may write holds the target locked from its read until its
  // write, so a second run on the same file cannot drop this one's changes.
  std::unique_ptr<platform::UpdateFile> target;
  std::optional<IndexedLines> working;
  std::optional<platform::Exception> target_error =
      ReadFailure(settings.TargetPath, [&] {
        if (settings.TestMode) {
          working.emplace(files.ReadFile(settings.TargetPath), hash_key,
                          hash_keys);
        } else {
          target = files.OpenForUpdate(settings.TargetPath);
          working.emplace(target->ReadAll(), hash_key, hash_keys);
        }
      });
  if (target_error) return StoppedAt(*target_error, log);
  log.Append(messages::TargetLineCount(working->Count()));
  if (changes_error) return StoppedAt(*changes_error, log);
  std::int64_t change_count = 0;
  ForEachLine(change_text, [&change_count](std::string_view) { ++change_count; });
  log.Append(messages::ChangeLineCount(change_count));
  log.Append("");

  // Memory that runs out from here on stops the run as a failed write
  // does, before anything is written, with a message a user can read.
  try {
    // Each change line adds at most one line to the target.
    working->Reserve(static_cast<size_t>(change_count));
    bool changed = false;
    ForEachLine(change_text, [&](std::string_view line) {
      ChangeFields record = SplitChangeLine(line);
      if (record.Section.empty() || record.Key.empty()) return;
      if (SetKeyValue(*working, log, record.Section, record.Key, record.Value))
        changed = true;
    });
    if (changed && !settings.TestMode) {
      target->Replace(*working,
                      MakeBackupPath(settings.TargetPath, clock.LocalDate()));
    }
  } catch (const std::bad_alloc&) {
    // The message itself needs memory: give back the run's first.
    working.reset();
    std::string().swap(change_text);
    throw platform::Exception(messages::kOutOfMemory, settings.TargetPath,
                              platform::SystemReason(ENOMEM));
  }
  log.Append(messages::kEnd);
  return RunOutcome{.completed = true};
}

}  // namespace engine
