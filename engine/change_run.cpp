#include "engine/change_run.h"

#include <memory>
#include <new>
#include <optional>
#include <string>

#include "engine/backup_path.h"
#include "engine/change_list.h"
#include "engine/line_file.h"
#include "engine/set_key.h"
#include "platform/exception.h"

namespace engine {
namespace {

// Reads a line file; on failure logs nothing yet and hands back the message.
struct ReadResult {
  WorkingLines lines;
  std::optional<std::string> error;
};

template <typename Read>
ReadResult ReadLines(const std::string& path, Read read) {
  ReadResult result;
  try {
    result.lines = SplitLines(read());
  } catch (const platform::Exception& e) {
    result.error = e.what();
  } catch (const std::bad_alloc&) {
    result.error = platform::ReadFailedMessage(path);
  }
  return result;
}

}  // namespace

bool RunChanges(const RunSettings& settings, RunLog& log,
                platform::FileSystem& files, const platform::Clock& clock) {
  // The change list is read before the target is locked, so that a change
  // list that is the target itself can still be read; its outcome is
  // reported in its usual place below.
  ReadResult changes = ReadLines(settings.ChangeListPath, [&] {
    return files.ReadFile(settings.ChangeListPath);
  });

  // A run that may write holds the target locked from its read until its
  // write, so a second run on the same file cannot drop this one's changes.
  std::unique_ptr<platform::UpdateFile> target;
  ReadResult working = ReadLines(settings.TargetPath, [&] {
    if (settings.TestMode) return files.ReadFile(settings.TargetPath);
    target = files.OpenForUpdate(settings.TargetPath);
    return target->ReadAll();
  });
  if (working.error) {
    log.Append(*working.error);
    return false;
  }
  log.Append("Zeilen in my.ini = " + std::to_string(working.lines.Count()));
  if (changes.error) {
    log.Append(*changes.error);
    return false;
  }
  log.Append("Zeilen in werte.ini = " + std::to_string(changes.lines.Count()));
  log.Append("");

  bool changed = false;
  for (LineIndex i = 0; i < changes.lines.Count(); ++i) {
    ChangeRecord record = ParseChangeLine(changes.lines.Get(i));
    if (record.Section.empty() || record.Key.empty()) continue;
    if (SetKeyValue(working.lines, log, record.Section, record.Key,
                    record.Value))
      changed = true;
  }
  if (changed && !settings.TestMode) {
    target->Replace(JoinLines(working.lines),
                    MakeBackupPath(settings.TargetPath, clock.LocalDate()));
  }
  log.Append("-- Ende --");
  return true;
}

}  // namespace engine
