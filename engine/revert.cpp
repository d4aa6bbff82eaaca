#include "engine/revert.h"

#include <cstring>
#include <memory>
#include <new>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/backup_name.h"
#include "engine/change_run.h"
#include "engine/line_breaks.h"
#include "engine/revert_blocks.h"
#include "engine/run_report.h"
#include "engine/sip_hash.h"
#include "engine/text.h"
#include "platform/messages.h"

namespace engine {
namespace {


// Content held whole as one text.
class TextContent : public files::Content {
 public:
  explicit TextContent(std::string_view text) : text_(text) {}
  void WriteTo(files::ContentSink& sink) const override { sink.Append(text_); }

 private:
  std::string_view text_;
};

// Collects what a run writes into one text.
class TextSink : public files::ContentSink {
 public:
  explicit TextSink(std::string& text) : text_(text) {
    SetBuffer(buffer_, buffer_ + sizeof buffer_);
  }
  void Finish() {
    text_ += Buffered();
    Empty();
  }

 protected:
  void Overflow(std::string_view piece) override {
    Finish();
    text_ += piece;
  }

 private:
  std::string& text_;
  char buffer_[1 << 16];
};

// The backup as the run's target and the change list, in memory: what the
// run would write to the target is kept in `written` instead.
class BackupAsTarget : public files::FileSystem {
 public:
  BackupAsTarget(const std::string& backup, const std::string& change_list,
                 std::string& written)
      : backup_(backup), change_list_(change_list), written_(written) {}
  std::string ReadFile(const std::string&) override { return change_list_; }
  std::unique_ptr<files::UpdateFile> OpenForUpdate(
      const std::string&) override {
    return std::make_unique<Target>(backup_, written_);
  }
  std::optional<files::FoundBackup> ReadNewestBackup(
      const std::string&, const files::BackupRanking&) override {
    return std::nullopt;
  }

 private:
  class Target : public files::UpdateFile {
   public:
    Target(const std::string& text, std::string& written)
        : text_(text), written_(written) {}
    files::FileBytes ReadAll() override {
      files::FileBytes bytes(text_.size());
      if (!text_.empty()) std::memcpy(bytes.data(), text_.data(), text_.size());
      return bytes;
    }
    files::BackupOutcome Replace(const files::Content& content,
                                 const std::string&) override {
      written_.clear();
      // Room for what a run adds to a text of this size, most often.
      written_.reserve(text_.size() + text_.size() / 2);
      TextSink sink(written_);
      content.WriteTo(sink);
      sink.Finish();
      return {};
    }
    files::BackupOutcome ReplaceKeepingNumbered(
        const files::Content& content,
        const std::string& backup_path) override {
      return Replace(content, backup_path);
    }

   private:
    const std::string& text_;
    std::string& written_;
  };

  const std::string& backup_;
  const std::string& change_list_;
  std::string& written_;
};

// A log that keeps nothing: the run on the backup only computes.
class NoLog : public RunLog {
 public:
  void Append(std::string_view) override {}
  void Clear() override {}
};

// What applying the change list to the backup gives: the text the run
// writes (the backup's own when nothing changes) and its edits.
struct Applied {
  std::string text;
  RunReport report;
};

Applied ApplyToBackup(const RevertSettings& settings,
                      const std::string& backup, const std::string& changes,
                      const platform::Clock& clock, platform::Random& random) {
  Applied applied;
  BackupAsTarget files(backup, changes, applied.text);
  RunSettings run{.TargetPath = settings.TargetPath,
                  .ChangeListPath = settings.ChangeListPath};
  NoLog log;
  RunChanges(run, log, files, clock, random, &applied.report);
  if (!applied.report.written) applied.text = backup;
  return applied;
}

// `lines` after `mark`, each followed by `end`.
std::string Joined(std::string_view mark, const LineList& lines,
                   std::string_view end) {
  std::size_t size = mark.size();
  for (std::string_view line : lines) size += line.size() + end.size();
  std::string text;
  text.reserve(size);
  text += mark;
  for (std::string_view line : lines) {
    text += line;
    text += end;
  }
  return text;
}

// How the target ends its lines, as a run on it would write them.
LineEnd LineEndOf(std::string_view text) {
  return ChooseLineEnd(CountBreaks(text), text.starts_with(kByteOrderMark));
}

// `lines` as the target writes them: its mark, if it has one, and its
// line end after every line.
std::string AsTarget(const LineList& lines, std::string_view target) {
  return Joined(
      target.starts_with(kByteOrderMark) ? kByteOrderMark : std::string_view(),
      lines, LineEndText(LineEndOf(target)));
}

// Whether the target's bytes are those a run wrote for the lines `r` of
// the backup: the run's very bytes, or the same lines with CR LF after
// each, as the program wrote every file before it kept LF files LF.
bool AsWritten(std::string_view target, std::string_view written,
               const LineList& r, std::string_view backup) {
  if (target == written) return true;
  std::string_view mark =
      backup.starts_with(kByteOrderMark) ? kByteOrderMark : std::string_view();
  return target == Joined(mark, r, "\r\n");
}

RevertOutcome Stopped(platform::Exception failure, RunLog& log,
                      RevertOutcome outcome) {
  log.Append(failure.what());
  outcome.failure = std::move(failure);
  return outcome;
}

// Reads the three files: the change list, the backup, then the target,
// which stays locked when the revert may write. A file that cannot be read
// is the failure.
struct Inputs {
  std::string changes;
  std::string backup;
  std::string backup_path;
  std::string target;
  std::unique_ptr<files::UpdateFile> locked;
};

std::optional<platform::Exception> ReadInputs(const RevertSettings& settings,
                                              files::FileSystem& file_system,
                                              Inputs& in) {
  try {
    in.changes = file_system.ReadFile(settings.ChangeListPath);
    if (!settings.BackupPath.empty()) {
      in.backup = file_system.ReadFile(settings.BackupPath);
      in.backup_path = settings.BackupPath;
    } else {
      std::optional<files::FoundBackup> found = file_system.ReadNewestBackup(
          settings.TargetPath, [&settings](std::string_view name) {
            return BackupRank(settings.TargetPath, name);
          });
      if (!found)
        return platform::Exception(messages::CannotOpen(settings.TargetPath),
                                   settings.TargetPath,
                                   messages::kReasonNoBackup);
      in.backup = std::move(found->text);
      in.backup_path = std::move(found->path);
    }
    if (settings.TestMode) {
      in.target = file_system.ReadFile(settings.TargetPath);
    } else {
      in.locked = file_system.OpenForUpdate(settings.TargetPath);
      in.target = std::string(in.locked->ReadAll().view());
    }
  } catch (const platform::Exception& e) {
    return e;
  }
  return std::nullopt;
}

HashKey DrawKey(platform::Random& random) {
  HashKey key;
  random.Fill(&key, sizeof key);
  return key;
}

// Logs a block put back: its lines in the target, those that go and those
// that come back.
void LogBlock(const PlacedBlock& placed, const LineList& b, const LineList& r,
              RunLog& log) {
  const RevertBlock& block = placed.block;
  std::size_t count = block.r_end - block.r_begin;
  log.Append(messages::RevertedBlock(placed.c_begin + 1,
                                     placed.c_begin + count));
  std::string line;
  for (std::size_t i = block.r_begin; i < block.r_end; ++i)
    log.Append(line.assign(messages::kRemovedMark).append(r[i]));
  for (std::size_t i = block.b_begin; i < block.b_end; ++i)
    log.Append(line.assign(messages::kRestoredMark).append(b[i]));
}

// A placed block for the account.
RevertedBlockReport BlockReport(const PlacedBlock& placed, const LineList& b,
                                const LineList& r) {
  const RevertBlock& block = placed.block;
  RevertedBlockReport out;
  out.clean = placed.clean;
  if (placed.clean) {
    out.first = placed.c_begin + 1;
    out.last = placed.c_begin + (block.r_end - block.r_begin);
  } else {
    out.first = placed.c_from + 1;
    out.last = placed.c_to;
  }
  for (std::size_t i = block.r_begin; i < block.r_end; ++i)
    out.removed.emplace_back(r[i]);
  for (std::size_t i = block.b_begin; i < block.b_end; ++i)
    out.restored.emplace_back(b[i]);
  return out;
}

// Whether the target already holds the backup's lines at every block, as
// a revert put them back: each block of B's lines with its context kept
// by the diff from B to the target, nothing between them, and once.
bool AllUndone(const LineList& b, const LineList& c,
               const std::vector<RevertBlock>& blocks, const HashKey& key) {
  if (b.empty()) return false;
  std::vector<RevertBlock> undone;
  undone.reserve(blocks.size());
  for (const RevertBlock& block : blocks)
    undone.push_back({.r_begin = block.b_begin,
                      .r_end = block.b_end,
                      .b_begin = block.r_begin,
                      .b_end = block.r_end});
  std::optional<std::vector<PlacedBlock>> placed =
      PlaceBlocks(b, c, undone, key);
  if (!placed) return false;
  for (const PlacedBlock& p : *placed)
    if (!p.clean) return false;
  return true;
}

// The place of a block that is not clean: the target and its lines there.
std::string BlockPlace(const std::string& target, const PlacedBlock& placed) {
  std::string place = target + ":";
  if (placed.c_to <= placed.c_from)
    return place + std::to_string(placed.c_from + 1);
  place += std::to_string(placed.c_from + 1);
  if (placed.c_to > placed.c_from + 1)
    place += "-" + std::to_string(placed.c_to);
  return place;
}

}  // namespace

const char* RevertResultName(RevertResult result) {
  switch (result) {
    case RevertResult::kRefused:
      return "refused";
    case RevertResult::kNothingToUndo:
      return "nothing_to_undo";
    case RevertResult::kAlreadyAsBefore:
      return "already_as_before";
    case RevertResult::kReverted:
      return "reverted";
  }
  return "refused";
}

RevertOutcome Revert(const RevertSettings& settings, RunLog& log,
                     files::FileSystem& file_system,
                     const platform::Clock& clock, platform::Random& random,
                     RevertReport* report) {
  RevertReport unused;
  if (report == nullptr) report = &unused;
  report->result = RevertResult::kRefused;
  const HashKey key = DrawKey(random);
  file_system.StartRun();
  RevertOutcome outcome;
  Inputs in;
  if (std::optional<platform::Exception> failure =
          ReadInputs(settings, file_system, in))
    return Stopped(std::move(*failure), log, std::move(outcome));
  outcome.backup = in.backup_path;
  log.Append(messages::RevertBackup(in.backup_path));
  Applied applied =
      ApplyToBackup(settings, in.backup, in.changes, clock, random);
  LineList b = CutLines(in.backup);
  LineList r = CutLines(applied.text);
  LineList c = CutLines(in.target);
  log.Append(messages::TargetLineCount(c.size()));
  log.Append(messages::ChangeLineCount(
      static_cast<long long>(CutLines(in.changes).size())));
  log.Append(messages::BackupLineCount(b.size()));
  log.Append("");

  std::string result;
  bool write = false;
  if (r == b) {
    log.Append(messages::kRevertNothingToUndo);
    report->result = RevertResult::kNothingToUndo;
  } else if (c == b) {
    log.Append(messages::kRevertAlreadyBefore);
    report->result = RevertResult::kAlreadyAsBefore;
  } else if (c == r) {
    log.Append(messages::kRevertWhole);
    // Every block stands where the run put it.
    if (std::optional<std::vector<RevertBlock>> blocks =
            BlocksOf(applied.report.edits, b.size(), r.size()))
      for (const RevertBlock& block : *blocks)
        report->blocks.push_back(BlockReport(
            PlacedBlock{.block = block, .clean = true, .c_begin = block.r_begin},
            b, r));
    result = AsWritten(in.target, applied.text, r, in.backup)
                 ? in.backup
                 : AsTarget(b, in.target);
    write = true;
  } else {
    std::optional<std::vector<RevertBlock>> blocks =
        BlocksOf(applied.report.edits, b.size(), r.size());
    if (!blocks)
      return Stopped(platform::Exception(messages::kRevertRefused,
                                         settings.TargetPath,
                                         messages::kReasonEditsUnknown),
                     log, std::move(outcome));
    std::optional<std::vector<PlacedBlock>> placed =
        PlaceBlocks(r, c, *blocks, key);
    if (!placed)
      return Stopped(platform::Exception(messages::kRevertRefused,
                                         settings.TargetPath,
                                         messages::ReasonDiffTooLarge(
                                             kDiffBound)),
                     log, std::move(outcome));
    std::size_t unclean = 0;
    for (const PlacedBlock& p : *placed) unclean += p.clean ? 0 : 1;
    if (unclean == placed->size() && AllUndone(b, c, *blocks, key)) {
      // Put back already, by hand or by an earlier revert to this backup.
      log.Append(messages::kRevertBlocksBefore);
      report->result = RevertResult::kAlreadyAsBefore;
    } else if (unclean > 0) {
      for (const PlacedBlock& p : *placed) {
        report->blocks.push_back(BlockReport(p, b, r));
        if (!p.clean)
          log.Warn(BlockPlace(settings.TargetPath, p),
                   messages::kWarningBlockChanged);
      }
      return Stopped(platform::Exception(messages::kRevertRefused,
                                         settings.TargetPath,
                                         messages::ReasonBlocksChanged(
                                             unclean)),
                     log, std::move(outcome));
    } else {
      for (const PlacedBlock& p : *placed) {
        report->blocks.push_back(BlockReport(p, b, r));
        LogBlock(p, b, r, log);
      }
      result = AsTarget(PutBack(b, c, *placed), in.target);
      write = true;
    }
  }
  if (write) {
    report->line_end = LineEndOf(result);
    if (report->text_bound > 0 && in.target.size() <= report->text_bound &&
        result.size() <= report->text_bound) {
      report->before = in.target;
      report->after = result;
    }
  } else if (report->text_bound > 0 && in.target.size() <= report->text_bound) {
    report->before = in.target;
    report->after = in.target;
  }
  if (write && !settings.TestMode) {
    files::BackupOutcome kept = in.locked->ReplaceKeepingNumbered(
        TextContent(result),
        MakeBackupPath(settings.TargetPath, clock.LocalDate()));
    outcome.kept = kept.made;
    report->written = true;
    log.Append(messages::RevertKept(kept.made));
  }
  if (write) report->result = RevertResult::kReverted;
  log.Append(messages::kEnd);
  outcome.completed = true;
  return outcome;
}

}  // namespace engine
