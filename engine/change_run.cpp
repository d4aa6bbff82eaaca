#include "engine/change_run.h"

#include <array>
#include <cerrno>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "engine/backup_name.h"
#include "engine/change_list.h"
#include "engine/indexed_lines.h"
#include "engine/indexed_set_key.h"
#include "engine/line_breaks.h"
#include "engine/owned_text.h"
#include "engine/record_checks.h"
#include "engine/run_recorder.h"
#include "engine/sip_hash.h"
#include "files/backup_names.h"
#include "platform/exception.h"
#include "platform/messages.h"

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
    return files::ReadFailed(path, messages::kReasonTooLarge);
  }
  return std::nullopt;
}

// Logs the message of a file that could not be read; the run ends there.
RunOutcome StoppedAt(const platform::Exception& failure, RunLog& log) {
  log.Append(failure.what());
  return RunOutcome{.completed = false, .failure = failure};
}

// The UTF-8 byte-order mark, which many editors on Windows put at the start
// of a text. It is no part of the first line: the lines are read without
// it, and a target that started with it starts with it again when written.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Drops the mark from the start of `text`; whether it was there.
bool DropMark(OwnedText& text) {
  if (!text.view().starts_with(kByteOrderMark)) return false;
  text.DropFront(kByteOrderMark.size());
  return true;
}

// The lines as the file layer writes them, behind the mark the target
// started with, if it did.
class LinesContent : public files::Content {
 public:
  LinesContent(const IndexedLines& lines, bool marked)
      : lines_(lines), marked_(marked) {}
  void WriteTo(files::ContentSink& sink) const override {
    if (marked_) sink.Append(kByteOrderMark);
    lines_.WriteTo(sink);
  }

 private:
  const IndexedLines& lines_;
  bool marked_;
};

// What a run has read: the change list's text and the target's lines, the
// target itself while the run holds it locked, and the failure of each file
// that could not be read. The lines are given up before the target they
// may have been read from.
struct RunInput {
  OwnedText change_text;
  std::optional<platform::Exception> change_list_failure;
  std::unique_ptr<files::UpdateFile> target;
  bool target_marked = false;  // it started with a byte-order mark
  std::optional<RecordChecks> checks;
  std::optional<IndexedLines> lines;
  std::optional<platform::Exception> target_failure;
};

// The change list is read before the target is locked, so that a change
// list that is the target itself can still be read; its outcome is
// reported in its usual place after the target's. A run that may write
// holds the target locked from its read until its write, so a second run
// on the same file cannot drop this one's changes.
void ReadInput(const RunSettings& settings, files::FileSystem& file_system,
               const HashKey& hash_key, const HashKeySource& hash_keys,
               RunInput& input, RunReport* report) {
  input.change_list_failure = ReadFailure(settings.ChangeListPath, [&] {
    input.change_text = file_system.ReadFile(settings.ChangeListPath);
    DropMark(input.change_text);
  });
  input.target_failure = ReadFailure(settings.TargetPath, [&] {
    OwnedText text;
    if (settings.TestMode) {
      text = file_system.ReadFile(settings.TargetPath);
    } else {
      input.target = file_system.OpenForUpdate(settings.TargetPath);
      text = input.target->ReadAll();
    }
    if (report != nullptr && text.view().size() <= report->text_bound)
      report->before.emplace(text.view());
    input.target_marked = DropMark(text);
    input.checks.emplace(text.view());
    input.lines.emplace(std::move(text), hash_key, hash_keys,
                        input.target_marked);
  });
}

// Whether this build checks that everything taken is given back (the
// sanitizers): it then frees what a run took even when the program ends.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kFreeAtExit = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
constexpr bool kFreeAtExit = true;
#else
constexpr bool kFreeAtExit = false;
#endif
#else
constexpr bool kFreeAtExit = false;
#endif

// A run after which the program ends leaves the memory of its lines and
// its index to the system, which takes it back whole as the program ends:
// freeing it piece by piece would only cost time. The target is closed and
// unlocked all the same. A later run in the same process frees what the
// one before it kept, so that only one run's memory is ever kept.
void Release(std::unique_ptr<RunInput> input, bool program_ends) {
  input->target.reset();
  static RunInput* kept = nullptr;
  delete kept;
  kept = nullptr;
  if (program_ends && !kFreeAtExit) kept = input.release();
}

// The path of the entry `name` in the folder of `target` as given.
std::string BesideTarget(const std::string& target, const std::string& name) {
  return target.substr(0, target.rfind('/') + 1) + name;
}

HashKey DrawKey(platform::Random& random) {
  HashKey key;
  random.Fill(&key, sizeof key);
  return key;
}

std::int64_t CountLines(std::string_view text) {
  std::int64_t count = 0;
  ForEachLine(text, [&count](std::string_view) { ++count; });
  return count;
}

// Applies every usable change line in order, each checked afterwards;
// whether any changed the lines. The records are cut a few ahead of their
// turn, so that the memory their searches read is loaded while the records
// before them are applied (IndexedLines::LoadAhead): in the order of a
// change list, one record's anchor is seldom near the last one's.
bool ApplyChanges(std::string_view change_text, IndexedLines& lines,
                  RecordChecks& checks, RunLog& log, RunRecorder* recorder) {
  struct Upcoming {
    std::int64_t line_number;
    ChangeFields record;
    IndexedLines::Ahead ahead;
  };
  // How many records ahead each step of loading starts: the slot of the
  // anchor's key part, its entry, its line.
  constexpr size_t kAhead = 16;
  constexpr size_t kEntryAhead = 8;
  constexpr size_t kLineAhead = 3;
  std::array<Upcoming, kAhead> upcoming;
  size_t first = 0;  // in `upcoming`
  size_t count = 0;
  auto at = [&](size_t i) -> Upcoming& {
    return upcoming[(first + i) % kAhead];
  };
  bool changed = false;
  auto apply_first = [&] {
    Upcoming& next = at(0);
    lines.Expect(next.record.Section, next.ahead);
    RecordFound found;
    if (SetKeyValue(lines, log, next.record.Section, next.record.Key,
                    next.record.Value, &found))
      changed = true;
    checks.Check(next.line_number, next.record, found, lines);
    if (recorder != nullptr) recorder->Applied(next.line_number, found);
    first = (first + 1) % kAhead;
    --count;
    if (count > kEntryAhead) lines.LoadEntry(at(kEntryAhead).ahead);
    if (count > kLineAhead) lines.LoadAnchor(at(kLineAhead).ahead);
  };
  std::int64_t line_number = 0;
  ForEachLine(change_text, [&](std::string_view line) {
    ++line_number;
    ChangeFields record = SplitChangeLine(line);
    if (record.Section.empty() || record.Key.empty()) return;
    if (count == kAhead) apply_first();
    at(count++) = Upcoming{line_number, record,
                           lines.LoadAhead(record.Section)};
  });
  while (count > 0) apply_first();
  return changed;
}

// Collects what a Content writes, as long as it stays within `bound`.
class BoundedText : public files::ContentSink {
 public:
  explicit BoundedText(std::uint64_t bound) : bound_(bound) {
    SetBuffer(buffer_, buffer_ + sizeof buffer_);
  }
  // The whole text, or nothing when it passed the bound.
  std::optional<std::string> Take() {
    Overflow({});
    if (passed_) return std::nullopt;
    return std::move(text_);
  }

 private:
  void Overflow(std::string_view piece) override {
    for (std::string_view part : {Buffered(), piece}) {
      if (passed_ || text_.size() + part.size() > bound_) {
        passed_ = true;
        text_.clear();
      } else {
        text_.append(part);
      }
    }
    Empty();
  }
  std::uint64_t bound_;
  bool passed_ = false;
  std::string text_;
  char buffer_[4096];
};

// The report's text after the run, when its text before was kept.
void KeepTextAfter(const RunInput& input, bool changed, RunReport& report) {
  if (!report.before) return;
  if (!changed) {
    report.after = report.before;
    return;
  }
  BoundedText after(report.text_bound);
  LinesContent(*input.lines, input.target_marked).WriteTo(after);
  report.after = after.Take();
  if (!report.after) report.before.reset();
}

// Tells the run's warnings to the log and, with a report, puts them in it.
void Warn(const RunSettings& settings, RunLog& log,
          const files::BackupOutcome* backup, const RunInput& input,
          RunReport* report) {
  input.checks->ForEachWarning(
      settings.ChangeListPath, settings.TargetPath, backup, *input.lines,
      [&](WarningKind kind, std::int64_t record, std::string_view place,
          std::string_view what) {
        log.Warn(place, what);
        if (report != nullptr)
          report->warnings.push_back(
              {kind, record, std::string(place), std::string(what)});
      });
}

// Applies the changes and, when any changed the target and the run may
// write, puts the new content in its place beside its dated backup; whether
// any changed the target. Memory that runs out here stops the run as a
// failed write does, before anything is written, with a message a user can
// read. A failed write's warnings go out before its reason, which a script
// finds last. `backup` receives where the old content was kept.
bool ApplyAndReplace(const RunSettings& settings, RunLog& log,
                     const platform::Clock& clock, std::int64_t change_count,
                     RunInput& input, files::BackupOutcome* backup,
                     RunReport* report) {
  try {
    // Each change line adds at most one line to the target.
    input.lines->Reserve(static_cast<size_t>(change_count));
    std::optional<RunRecorder> recorder;
    if (report != nullptr) recorder.emplace();
    bool changed =
        ApplyChanges(input.change_text.view(), *input.lines, *input.checks, log,
                     recorder ? &*recorder : nullptr);
    if (report != nullptr) {
      recorder->Fill(input.change_text.view(), *input.lines, *report);
      report->line_end = input.lines->line_end();
      report->applied = true;
      report->changed = changed;
      KeepTextAfter(input, changed, *report);
    }
    if (changed && !settings.TestMode) {
      std::string backup_name =
          MakeBackupName(settings.TargetPath, clock.LocalDate());
      try {
        *backup = input.target->Replace(LinesContent(*input.lines, input.target_marked),
                              backup_name);
      } catch (const platform::Exception&) {
        Warn(settings, log, /*backup=*/nullptr, input, report);
        throw;
      }
      if (report != nullptr) report->written = true;
    }
    return changed;
  } catch (const std::bad_alloc&) {
    // The message itself needs memory: give back the run's first.
    input.lines.reset();
    input.change_text = OwnedText();
    throw platform::Exception(messages::kOutOfMemory, settings.TargetPath,
                              files::SystemReason(ENOMEM));
  }
}

}  // namespace

RunOutcome RunChanges(const RunSettings& settings, RunLog& log,
                      files::FileSystem& file_system,
                      const platform::Clock& clock, platform::Random& random,
                      RunReport* report) {
  // The first key is drawn here, so that a system without random bytes
  // stops the run before it reads anything; a later draw that fails only
  // leaves the index without a new key.
  const HashKey hash_key = DrawKey(random);
  HashKeySource hash_keys = [&random]() -> std::optional<HashKey> {
    try {
      return DrawKey(random);
    } catch (const platform::Exception&) {
      return std::nullopt;
    }
  };
  // Every wait for a lock from here on shares the run's one deadline.
  file_system.StartRun();
  auto kept = std::make_unique<RunInput>();
  RunInput& input = *kept;
  ReadInput(settings, file_system, hash_key, hash_keys, input, report);
  if (input.target_failure) return StoppedAt(*input.target_failure, log);
  log.Append(messages::TargetLineCount(input.lines->Count()));
  if (report != nullptr) report->target_lines = input.lines->Count();
  if (input.change_list_failure)
    return StoppedAt(*input.change_list_failure, log);
  std::int64_t change_count = CountLines(input.change_text.view());
  log.Append(messages::ChangeLineCount(change_count));
  log.Append("");
  files::BackupOutcome backup;
  bool changed = ApplyAndReplace(settings, log, clock, change_count, input,
                                 &backup, report);
  log.Append(messages::kEnd);
  // Test mode names the backup a run would make first.
  files::BackupOutcome would_make;
  if (changed && settings.TestMode)
    would_make.made = BesideTarget(
        settings.TargetPath,
        files::BackupCandidate(
            MakeBackupName(settings.TargetPath, clock.LocalDate()), 0,
            files::FolderReadWhole(settings.TargetPath)));
  Warn(settings, log,
       !changed            ? nullptr
       : settings.TestMode ? &would_make
                           : &backup,
       input, report);
  if (changed && input.target) {
    std::string warning = input.target->Warning();
    if (!warning.empty()) {
      log.Warn(settings.TargetPath, warning);
      if (report != nullptr)
        report->warnings.push_back({WarningKind::kForeignOwner, 0,
                                    settings.TargetPath, std::move(warning)});
    }
  }
  Release(std::move(kept), settings.AutoRun);
  return RunOutcome{.completed = true,
                    .backup = std::move(backup.made),
                    .day_backup = std::move(backup.kept)};
}

}  // namespace engine
