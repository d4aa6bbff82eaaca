// The revert held to its promise on random files: for a random target, a
// random change list and random later edits, a revert gives the target as
// it was with the later edits when they stay away from the list's edits,
// and writes nothing when they meet them.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine/change_run.h"
#include "engine/revert.h"
#include "engine/revert_blocks.h"
#include "engine/run_report.h"
#include "files/posix/posix_file_system.h"
#include "platform/clock.h"
#include "platform/random.h"
#include "tests/support/memory_log.h"
#include "tests/support/temp_dir.h"

namespace engine {
namespace {

using testing_support::MemoryLog;
using testing_support::ReadBytes;
using testing_support::TempDir;
using testing_support::WriteBytes;

const platform::FixedClock kClock({2027, 1, 3});

// A later edit of the target, named by the line as read it is next to.
struct Edit {
  enum Kind { kReplace, kDelete, kInsertBefore } kind;
  std::size_t line;  // of B, from 0
  std::string text;
};

std::string Joined(const std::vector<std::string>& lines,
                   std::string_view end) {
  std::string text;
  for (const std::string& line : lines) text.append(line).append(end);
  return text;
}

// B's lines with `edits` applied, or, given the lines `r` of the rollout
// and which of them are B's line `origin` (-1 for a line the run made),
// the same edits applied to R.
std::vector<std::string> Edited(const std::vector<std::string>& lines,
                                const std::vector<long>& origin,
                                const std::vector<Edit>& edits) {
  std::vector<std::string> result;
  for (std::size_t j = 0; j < lines.size(); ++j) {
    bool kept = true;
    if (origin[j] >= 0) {
      for (const Edit& edit : edits) {
        if (edit.line != static_cast<std::size_t>(origin[j])) continue;
        if (edit.kind == Edit::kInsertBefore) result.push_back(edit.text);
        if (edit.kind == Edit::kReplace) result.push_back(edit.text);
        if (edit.kind != Edit::kInsertBefore) kept = false;
      }
    }
    if (kept) result.push_back(lines[j]);
  }
  return result;
}

TEST(RevertProperty, GivesTheBackupWithLaterEditsAwayAndNeverWritesWhenTheyMeet) {
  std::mt19937 random(20270103);
  auto below = [&random](int n) {
    return static_cast<int>(random() % static_cast<unsigned>(n));
  };
  int reverted = 0;
  int refused = 0;
  for (int round = 0; round < 300; ++round) {
    // B: unique lines, sections with a few keys each.
    std::vector<std::string> b;
    for (int s = 0, sections = 1 + below(4); s < sections; ++s) {
      b.push_back(std::string("[S").append(std::to_string(s)).append("]"));
      for (int k = 0, keys = below(5); k < keys; ++k)
        b.push_back(std::string("k")
                        .append(std::to_string(below(6)))
                        .append("=")
                        .append(std::to_string(b.size())));
    }
    std::string changes;
    for (int r = 0, records = 1 + below(5); r < records; ++r)
      changes.append("[S")
          .append(std::to_string(below(5)))
          .append("]\tk")
          .append(std::to_string(below(7)))
          .append("\tw")
          .append(std::to_string(below(3)))
          .append("\n");
    const std::string end = below(2) == 0 ? "\n" : "\r\n";
    const std::string backup = Joined(b, end);

    TempDir dir;
    WriteBytes(dir / "my.ini", backup);
    WriteBytes(dir / "werte.ini", changes);
    files::PosixFileSystem file_system;
    platform::FixedRandom keys(round);
    MemoryLog rollout_log;
    RunReport report;
    RunSettings rollout{.TargetPath = dir / "my.ini",
                        .ChangeListPath = dir / "werte.ini",
                        .AutoRun = false,
                        .TestMode = false};
    RunChanges(rollout, rollout_log, file_system, kClock, keys, &report);
    if (!report.written) continue;
    const std::string written = ReadBytes(dir / "my.ini");
    std::vector<std::string> r;
    for (std::string_view line : CutLines(written)) r.emplace_back(line);
    // Which lines of R are B's, from the run's edits.
    std::vector<long> origin;
    std::size_t commented = 0, inserted = 0;
    for (std::size_t i = 0; i < b.size(); ++i) {
      bool was_commented = commented < report.edits.commented_out.size() &&
                           report.edits.commented_out[commented].line ==
                               static_cast<std::int64_t>(i + 1);
      if (was_commented) ++commented;
      origin.push_back(was_commented ? -1 : static_cast<long>(i));
      for (; inserted < report.edits.inserted.size() &&
             report.edits.inserted[inserted].after ==
                 static_cast<std::int64_t>(i + 1);
           ++inserted)
        origin.push_back(-1);
    }
    ASSERT_EQ(r.size(), origin.size()) << round;
    auto kept = [&](long j) {
      return j < 0 || j >= static_cast<long>(r.size()) || origin[j] >= 0;
    };

    // Edits away from the run's: lines whose neighbours are B's too, and
    // new lines between two of B's. One round in four, one edit meets.
    std::vector<Edit> edits;
    std::vector<long> far, between, near;
    for (long j = 0; j < static_cast<long>(r.size()); ++j) {
      if (origin[j] < 0) {
        near.push_back(j);
        continue;
      }
      if (kept(j - 1) && kept(j + 1)) far.push_back(j);
      else near.push_back(j);
      if (j > 0 && kept(j - 1)) between.push_back(j);
    }
    for (int e = 0, count = below(4); e < count; ++e) {
      std::string text =
          std::string("hand").append(std::to_string(e)).append("=1");
      if (below(2) == 0 && !far.empty()) {
        long j = far[below(static_cast<int>(far.size()))];
        bool used = false;
        for (const Edit& edit : edits)
          used = used || (edit.kind != Edit::kInsertBefore &&
                          edit.line == static_cast<std::size_t>(origin[j]));
        if (!used)
          edits.push_back({below(2) == 0 ? Edit::kReplace : Edit::kDelete,
                           static_cast<std::size_t>(origin[j]), text});
      } else if (!between.empty()) {
        long j = between[below(static_cast<int>(between.size()))];
        edits.push_back({Edit::kInsertBefore,
                         static_cast<std::size_t>(origin[j]), text});
      }
    }
    std::vector<std::string> c = Edited(r, origin, edits);
    bool meets = below(4) == 0;
    if (meets) {
      // A line the run made or one next to it changed, or a line put right
      // after one the run made: inside a block or between it and its
      // context.
      edits.clear();
      c = r;
      long j = near[below(static_cast<int>(near.size()))];
      if (origin[j] >= 0 || below(2) == 0)
        c[static_cast<std::size_t>(j)] = "met=1";
      else
        c.insert(c.begin() + j + 1, "met=1");
    }
    const std::string target =
        edits.empty() && !meets ? written
                                : Joined(c, written.find('\r') !=
                                                    std::string::npos
                                                ? "\r\n"
                                                : "\n");
    WriteBytes(dir / "my.ini", target);

    MemoryLog log;
    RevertOutcome outcome =
        Revert({.TargetPath = dir / "my.ini",
                .ChangeListPath = dir / "werte.ini",
                .BackupPath = ""},
               log, file_system, kClock, keys);
    if (meets) {
      EXPECT_FALSE(outcome.completed) << round << "\n" << log.text();
      EXPECT_EQ(target, ReadBytes(dir / "my.ini")) << round;
      EXPECT_EQ(3u, dir.Names().size()) << round;
      ++refused;
      continue;
    }
    ASSERT_TRUE(outcome.completed) << round << "\n" << log.text();
    std::vector<long> own(b.size());
    for (std::size_t i = 0; i < b.size(); ++i) own[i] = static_cast<long>(i);
    const std::string expected =
        edits.empty() ? backup
                      : Joined(Edited(b, own, edits),
                               written.find('\r') != std::string::npos
                                   ? "\r\n"
                                   : "\n");
    EXPECT_EQ(expected, ReadBytes(dir / "my.ini")) << round << "\n"
                                                   << log.text();
    ++reverted;
  }
  // The rounds covered both sides.
  EXPECT_GT(reverted, 100);
  EXPECT_GT(refused, 20);
}

}  // namespace
}  // namespace engine
