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
#include "engine/one_pass.h"
#include "engine/owned_text.h"
#include "engine/record_checks.h"
#include "engine/run_recorder.h"
#include "engine/sip_hash.h"
#include "engine/text.h"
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

// Drops the byte-order mark from the start of `text`; whether it was there.
// The lines are read without it, and a target that started with it starts
// with it again when written.
bool DropMark(OwnedText& text) {
  if (!text.view().starts_with(kByteOrderMark)) return false;
  text.DropFront(kByteOrderMark.size());
  return true;
}

// ReadLineFile: a file read whole as its lines are cut from it, from the
// target held for the run when there is one (`held`), else through the file
// system: without the byte-order mark it may start with. Whether it did
// goes to `marked`.
OwnedText ReadLineFile(files::FileSystem& file_system, const std::string& path,
                       files::UpdateFile* held, bool* marked) {
  OwnedText text = held != nullptr ? OwnedText(held->ReadAll())
                                   : OwnedText(file_system.ReadFileBytes(path));
  *marked = DropMark(text);
  return text;
}

// The lines as the file layer writes them, behind the mark the target
// started with, if it did.
class LinesContent : public files::Content {
 public:
  LinesContent(const WorkingLines& lines, bool marked)
      : lines_(lines), marked_(marked) {}
  void WriteTo(files::ContentSink& sink) const override {
    if (marked_) sink.Append(kByteOrderMark);
    lines_.Write(sink);
  }

 private:
  const WorkingLines& lines_;
  bool marked_;
};

// What a run has read: the change list's text and its records, the
// target's lines, the target itself while the run holds it locked, and the
// failure of each file that could not be read. The target's lines are
// those of one of the two ways: one pass, when the records qualify for it
// (OnePassPlan), or the indexed lines, to which the records are applied one
// by one. The lines are given up before the target they may have been
// read from.
struct RunInput {
  OwnedText change_text;
  std::int64_t change_lines = 0;  // skipped ones included
  NumberedRecords records;
  std::optional<platform::Exception> change_list_failure;
  std::unique_ptr<files::UpdateFile> target;
  bool target_marked = false;  // it started with a byte-order mark
  std::optional<RecordChecks> checks;
  std::optional<OnePassLines> passed;
  std::optional<IndexedLines> indexed;
  WorkingLines* lines = nullptr;
  std::optional<platform::Exception> target_failure;

  void DropLines() {
    lines = nullptr;
    passed.reset();
    indexed.reset();
  }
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
    bool marked;
    input.change_text = ReadLineFile(file_system, settings.ChangeListPath,
                                     nullptr, &marked);
    input.records =
        UsableRecords(input.change_text.view(), &input.change_lines);
  });
  // Which way applies the records is decided before the target is read.
  std::optional<OnePassPlan> plan = OnePassPlan::For(input.records, hash_key);
  input.target_failure = ReadFailure(settings.TargetPath, [&] {
    if (!settings.TestMode)
      input.target = file_system.OpenForUpdate(settings.TargetPath);
    OwnedText text = ReadLineFile(file_system, settings.TargetPath,
                                  input.target.get(), &input.target_marked);
    if (report != nullptr) {
      const std::string_view mark =
          input.target_marked ? kByteOrderMark : std::string_view();
      if (mark.size() + text.view().size() <= report->text_bound)
        report->before.emplace(std::string(mark).append(text.view()));
    }
    if (plan) {
      input.lines = &input.passed.emplace(std::move(text), input.target_marked,
                                          std::move(*plan));
      input.checks.emplace(input.passed->TakeHeaders());
    } else {
      input.checks.emplace(text.view());
      input.lines = &input.indexed.emplace(std::move(text), hash_key,
                                           hash_keys, input.target_marked);
    }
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
// freeing it piece by piece would only cost time (5 to 10 % of a run of a
// million records, docs/PERFORMANCE.md). The target is closed and
// unlocked all the same. A later run in the same process frees what the
// one before it kept, so that only one run's memory is ever kept.
void Release(std::unique_ptr<RunInput> input, bool program_ends) {
  input->target.reset();
  static RunInput* kept = nullptr;
  delete kept;
  kept = nullptr;
  if (program_ends && !kFreeAtExit) kept = input.release();
}

HashKey DrawKey(platform::Random& random) {
  HashKey key;
  random.Fill(&key, sizeof key);
  return key;
}

// The general way: applies the records in order, each to the lines as the
// records before it left them, each checked afterwards; whether any changed
// the lines. What a record's searches read is loaded a few records ahead
// of its turn, while the records before it are applied
// (IndexedLines::LoadAhead): in the order of a change list, one record's
// anchor is seldom near the last one's.
bool ApplyInOrder(const NumberedRecords& records,
                  IndexedLines& lines, RecordChecks& checks, RunLog& log,
                  RunRecorder* recorder) {
  // How many records ahead each step of loading starts: the slot of the
  // anchor's key part, its entry, its line.
  constexpr size_t kAhead = 16;
  constexpr size_t kEntryAhead = 8;
  constexpr size_t kLineAhead = 3;
  std::array<IndexedLines::Ahead, kAhead> ahead;
  const size_t count = records.size();
  for (size_t i = 0; i < std::min(kAhead, count); ++i)
    ahead[i] = lines.LoadAhead(records[i].Section());
  bool changed = false;
  for (size_t i = 0; i < count; ++i) {
    const NumberedRecord& next = records[i];
    const ChangeRecord record = next.record();
    lines.Expect(record.Section, ahead[i % kAhead]);
    RecordFound found;
    if (SetKeyValue(lines, log, record.Section, record.Key, record.Value,
                    &found))
      changed = true;
    checks.Check(next.line_number(), record, found, lines);
    if (recorder != nullptr) recorder->Applied(next.line_number(), found);
    if (i + 1 + kEntryAhead < count)
      lines.LoadEntry(ahead[(i + 1 + kEntryAhead) % kAhead]);
    if (i + 1 + kLineAhead < count)
      lines.LoadAnchor(ahead[(i + 1 + kLineAhead) % kAhead]);
    if (i + kAhead < count)
      ahead[i % kAhead] = lines.LoadAhead(records[i + kAhead].Section());
  }
  return changed;
}

// WriteLineFile: puts the lines in the target's place, each followed by
// their line end, behind the mark the target started with, and keeps the
// old target at `backup_path` (files::UpdateFile::Replace).
files::BackupOutcome WriteLineFile(const WorkingLines& lines, bool marked,
                                   files::UpdateFile& target,
                                   const std::string& backup_path) {
  return target.Replace(LinesContent(lines, marked), backup_path);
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
                     const platform::Clock& clock, RunInput& input, files::BackupOutcome* backup,
                     RunReport* report) {
  try {
    std::optional<RunRecorder> recorder;
    if (report != nullptr) recorder.emplace();
    RunRecorder* recording = recorder ? &*recorder : nullptr;
    bool changed;
    if (input.passed) {
      changed = input.passed->Apply(log, *input.checks, recording);
    } else {
      // Each record adds at most one line to the target.
      input.indexed->Reserve(input.records.size());
      changed = ApplyInOrder(input.records, *input.indexed, *input.checks,
                             log, recording);
    }
    if (report != nullptr) {
      recorder->Fill(input.change_text.view(), *input.lines, *report);
      report->line_end = input.lines->line_end();
      report->applied = true;
      report->changed = changed;
      KeepTextAfter(input, changed, *report);
    }
    if (changed && !settings.TestMode) {
      const std::string backup_path =
          MakeBackupPath(settings.TargetPath, clock.LocalDate());
      try {
        *backup = WriteLineFile(*input.lines, input.target_marked,
                                *input.target, backup_path);
      } catch (const platform::Exception&) {
        Warn(settings, log, /*backup=*/nullptr, input, report);
        throw;
      }
      if (report != nullptr) report->written = true;
    }
    return changed;
  } catch (const std::bad_alloc&) {
    // The message itself needs memory: give back the run's first.
    input.DropLines();
    input.records = {};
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
  log.Append(messages::ChangeLineCount(input.change_lines));
  log.Append("");
  files::BackupOutcome backup;
  bool changed = ApplyAndReplace(settings, log, clock, input,
                                 &backup, report);
  log.Append(messages::kEnd);
  // Test mode names the backup a run would make first; a backup path that
  // lies in no folder of the target's would be refused, and names none.
  files::BackupOutcome would_make;
  if (changed && settings.TestMode)
    would_make.made = files::FirstBackupPath(
        settings.TargetPath,
        MakeBackupPath(settings.TargetPath, clock.LocalDate()));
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
