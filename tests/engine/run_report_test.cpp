#include "engine/run_report.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/change_run.h"
#include "engine/key_part.h"
#include "engine/line_breaks.h"
#include "files/posix/posix_file_system.h"
#include "tests/support/memory_log.h"
#include "tests/support/reference/line_file.h"
#include "tests/support/temp_dir.h"

namespace engine {
namespace {

using testing_support::MemoryLog;
using testing_support::ReadBytes;
using testing_support::TempDir;
using testing_support::WriteBytes;

std::string Describe(const FoundLine& line) {
  if (line.as_read != 0) return std::to_string(line.as_read);
  if (line.inserted_by != 0)
    return std::string("+").append(std::to_string(line.inserted_by));
  return "-";
}

// One line a record: "line Section|Key|Value outcome anchor key", where a
// found line is its number as read, "+N" for the line record N inserted,
// "-" for none.
std::vector<std::string> Describe(const std::vector<RecordReport>& records) {
  std::vector<std::string> described;
  for (const RecordReport& r : records)
    described.push_back(std::to_string(r.line) + " " + r.Section + "|" + r.Key +
                        "|" + r.Value + " " +
                        std::string(OutcomeName(r.outcome)) + " " +
                        Describe(r.anchor) + " " + Describe(r.key));
  return described;
}

// The result as the edits describe it, from the lines as read, each
// followed by the run's line end.
std::string Rebuilt(std::string_view target, const RunReport& report) {
  const RunEdits& edits = report.edits;
  const std::string_view end = LineEndText(report.line_end);
  reference::WorkingLines read = reference::SplitLines(target);
  std::string result;
  auto commented = edits.commented_out.begin();
  auto inserted = edits.inserted.begin();
  for (std::int64_t line = 1; line <= read.Count(); ++line) {
    if (commented != edits.commented_out.end() && commented->line == line) {
      result += "# ";
      ++commented;
    }
    result.append(read.Get(line - 1)).append(end);
    for (; inserted != edits.inserted.end() && inserted->after == line;
         ++inserted)
      result.append(inserted->commented_by != 0 ? "# " : "")
          .append(inserted->text)
          .append(end);
  }
  EXPECT_EQ(edits.commented_out.end(), commented);
  EXPECT_EQ(edits.inserted.end(), inserted);
  return result;
}

class RunReportTest : public ::testing::Test {
 protected:
  RunReport Run(const std::string& target, const std::string& changes,
                bool test_mode = false) {
    WriteBytes(dir_ / "my.ini", target);
    WriteBytes(dir_ / "werte.ini", changes);
    RunSettings settings{dir_ / "my.ini", dir_ / "werte.ini", false, test_mode};
    RunReport report;
    EXPECT_TRUE(
        RunChanges(settings, log_, file_system_, clock_, random_, &report)
            .completed);
    return report;
  }

  TempDir dir_;
  files::PosixFileSystem file_system_{std::chrono::milliseconds(0)};
  const platform::FixedClock clock_{{2024, 5, 17}};
  platform::FixedRandom random_{1};
  MemoryLog log_;
};

// Every kind of outcome, a key found where an earlier record inserted it,
// an anchor that an earlier record inserted, and a line one record
// inserted and a later one commented out.
TEST_F(RunReportTest, TellsEachRecordAndEachEditInFileOrder) {
  const std::string target = "[Net]\nPort=80\nHost=a\n[B]\ny=1\n";
  RunReport report = Run(target,
                         "[Net]\tPort\t81\n"
                         "\n"
                         "no tab\n"
                         "[Net]\tNew\t1\n"
                         "[X]\tk\t1\n"
                         "[Net]\tPort\t82\n"
                         "[Net]\tHost\ta\n"
                         "[Net]\t\t1\n"
                         "[Net]\ty\t2\n"
                         "[Net]\tNew\t1\n"
                         "New\tz\t5\n"
                         "  [B]\tFlag\t  \n");
  EXPECT_EQ((std::vector<std::string>{
                "1 [Net]|Port|81 changed 1 2", "2 || skipped - -",
                "3 |no tab| skipped - -", "4 [Net]|New|1 added 1 -",
                "5 [X]|k|1 no_anchor - -", "6 [Net]|Port|82 changed 1 +1",
                "7 [Net]|Host|a same 1 3", "8 [Net]||1 skipped - -",
                "9 [Net]|y|2 changed 1 5", "10 [Net]|New|1 same 1 +4",
                "11 New|z|5 added +4 -", "12 [B]|Flag| added 4 -"}),
            Describe(report.records));
  const std::string written =
      "[Net]\nNew=1\nz=5\n# Port=80\n# Port=81\nPort=82\n"
      "Host=a\n[B]\nFlag\n# y=1\ny=2\n";
  EXPECT_EQ(written, ReadBytes(dir_ / "my.ini"));
  EXPECT_EQ(written, Rebuilt(target, report));

  ASSERT_EQ(2u, report.edits.commented_out.size());
  EXPECT_EQ(2, report.edits.commented_out[0].line);
  EXPECT_EQ(1, report.edits.commented_out[0].record);
  EXPECT_EQ(5, report.edits.commented_out[1].line);
  EXPECT_EQ(9, report.edits.commented_out[1].record);
  struct Inserted {
    std::int64_t after, record;
    std::string text;
    std::int64_t commented_by;
  };
  const Inserted kInserted[] = {{1, 4, "New=1", 0},   {1, 11, "z=5", 0},
                                {2, 1, "Port=81", 6}, {2, 6, "Port=82", 0},
                                {4, 12, "Flag", 0},   {5, 9, "y=2", 0}};
  ASSERT_EQ(std::size(kInserted), report.edits.inserted.size());
  for (size_t i = 0; i < std::size(kInserted); ++i) {
    const InsertedLine& got = report.edits.inserted[i];
    EXPECT_EQ(kInserted[i].after, got.after) << i;
    EXPECT_EQ(kInserted[i].record, got.record) << i;
    EXPECT_EQ(kInserted[i].text, got.text) << i;
    EXPECT_EQ(kInserted[i].commented_by, got.commented_by) << i;
  }

  const std::string werte = dir_ / "werte.ini";
  ASSERT_EQ(2u, report.warnings.size());
  EXPECT_EQ(WarningKind::kNoAnchor, report.warnings[0].kind);
  EXPECT_EQ("no_anchor", WarningCode(report.warnings[0].kind));
  EXPECT_EQ(5, report.warnings[0].record);
  EXPECT_EQ(werte + ":5", report.warnings[0].place);
  EXPECT_EQ(
      "der Anker \"[X]\" steht in keiner Zeile; die Zeile "
      "\xC3\xA4ndert nichts",
      report.warnings[0].text);
  EXPECT_EQ("below_header", WarningCode(report.warnings[1].kind));
  EXPECT_EQ(9, report.warnings[1].record);
  EXPECT_EQ(
      "der Schl\xC3\xBCssel \"y\" steht erst unter [B], nach dem "
      "Abschnitt des Ankers; die Zeile wirkt dort",
      report.warnings[1].text);

  EXPECT_EQ(5, report.target_lines);
  EXPECT_EQ(LineEnd::kLf, report.line_end);
  EXPECT_TRUE(report.changed);
  EXPECT_TRUE(report.written);
}

TEST_F(RunReportTest, SaysWhetherTheRunChangedAndWrote) {
  struct Case {
    const char* changes;
    bool test_mode;
    bool changed;
    bool written;
  };
  const Case kCases[] = {{"[Net]\tPort\t81\n", false, true, true},
                         {"[Net]\tPort\t81\n", true, true, false},
                         {"[Net]\tPort\t80\n", false, false, false},
                         {"", false, false, false}};
  for (const Case& c : kCases) {
    RunReport report = Run("[Net]\r\nPort=80\r\n", c.changes, c.test_mode);
    EXPECT_EQ(c.changed, report.changed) << c.changes << c.test_mode;
    EXPECT_EQ(c.written, report.written) << c.changes << c.test_mode;
    EXPECT_EQ(c.written ? "[Net]\r\n# Port=80\r\nPort=81\r\n"
                        : "[Net]\r\nPort=80\r\n",
              ReadBytes(dir_ / "my.ini"))
        << c.changes << c.test_mode;
  }
}

// On many generated files and lists, with repeated anchors, keys equal to
// anchors and keys that records add and change again: the edits rebuild
// the file the run wrote; each found line carries the key part searched
// for; the added and changed records are the log's "A: " and "M: " lines,
// in order.
TEST_F(RunReportTest, EditsRebuildTheWrittenFileOnGeneratedRuns) {
  std::uint64_t state = 12345;
  auto next = [&state](std::uint64_t below) {
    state = state * 6364136223846793005u + 1442695040888963407u;
    return (state >> 33) % below;
  };
  const char* kLines[] = {"[A]", "[B]", "k=1",      "j=2", "# k=3",
                          "k",   "A=1", "  k = 4 ", "[A]", "x"};
  const char* kAnchors[] = {"[A]", "[B]", "k", "A", "[C]", "j"};
  const char* kKeys[] = {"k", "j", "A", "[B]", "n", "k#"};
  for (int round = 0; round < 200; ++round) {
    std::string target;
    for (std::uint64_t i = next(12); i > 0; --i)
      target.append(kLines[next(std::size(kLines))])
          .append(next(3) ? "\n" : "\r\n");
    std::string changes;
    for (std::uint64_t i = next(14); i > 0; --i)
      changes.append(kAnchors[next(std::size(kAnchors))])
          .append("\t")
          .append(kKeys[next(std::size(kKeys))])
          .append("\t")
          .append(std::to_string(next(3)))
          .append("\n");
    log_.Clear();
    RunReport report = Run(target, changes);
    const std::string label = target + "|" + changes;
    ASSERT_EQ(report.written
                  ? ReadBytes(dir_ / "my.ini")
                  : reference::JoinLines(reference::SplitLines(target),
                                         reference::LineEndOf(target)),
              Rebuilt(target, report))
        << label;

    reference::WorkingLines read = reference::SplitLines(target);
    auto key_part_of = [&](const FoundLine& line) -> std::string {
      if (line.as_read != 0)
        return std::string(KeyPartOf(read.Get(line.as_read - 1)));
      for (const InsertedLine& inserted : report.edits.inserted)
        if (inserted.record == line.inserted_by)
          return std::string(KeyPartOf(inserted.text));
      return "(not inserted)";
    };
    std::string marks;
    for (const RecordReport& r : report.records) {
      if (r.anchor.found()) {
        EXPECT_EQ(r.Section, key_part_of(r.anchor)) << label;
      }
      if (r.key.found()) {
        EXPECT_EQ(r.Key, key_part_of(r.key)) << label;
      }
      EXPECT_EQ(r.outcome == RecordOutcome::kNoAnchor, !r.anchor.found())
          << label;
      if (r.outcome == RecordOutcome::kAdded) marks += "A";
      if (r.outcome == RecordOutcome::kChanged) marks += "M";
    }
    std::string logged;
    ForEachLine(log_.text(), [&](std::string_view line) {
      if (line.starts_with("A: ")) logged += "A";
      if (line.starts_with("M: ")) logged += "M";
    });
    EXPECT_EQ(logged, marks) << label;
  }
}

// The texts before and after, kept when both fit the bound: in test mode
// the text a run would write; with a byte-order mark as it stays.
TEST_F(RunReportTest, KeepsTheTextsBeforeAndAfterWithinTheBound) {
  struct Case {
    std::string target;
    std::string changes;
    bool test_mode;
    std::uint64_t bound;
    std::optional<std::string> after;  // before is the target when kept
  };
  const std::string bom = "\xEF\xBB\xBF";
  const Case kCases[] = {
      {"[N]\nk=1\n", "[N]\tk\t2\n", false, 100, "[N]\n# k=1\nk=2\n"},
      {"[N]\r\nk=1\r\n", "[N]\tk\t2\n", true, 100, "[N]\r\n# k=1\r\nk=2\r\n"},
      {bom + "[N]\n", "[N]\tk\t2\n", false, 100, bom + "[N]\nk=2\n"},
      {"[N]\nk=1\n", "[N]\tk\t1\n", false, 8, "[N]\nk=1\n"},
      {"[N]\nk=1\n", "[N]\tk\t1\n", false, 7, std::nullopt},
      {"[N]\nk=1\n", "[N]\tk\t2\n", false, 13, std::nullopt},
      {"[N]\nk=1\n", "[N]\tk\t2\n", false, 0, std::nullopt},
  };
  for (const Case& c : kCases) {
    WriteBytes(dir_ / "my.ini", c.target);
    WriteBytes(dir_ / "werte.ini", c.changes);
    RunSettings settings{dir_ / "my.ini", dir_ / "werte.ini", false,
                         c.test_mode};
    RunReport report;
    report.text_bound = c.bound;
    ASSERT_TRUE(
        RunChanges(settings, log_, file_system_, clock_, random_, &report)
            .completed);
    const std::string label = c.target + "|" + std::to_string(c.bound);
    EXPECT_EQ(c.after, report.after) << label;
    EXPECT_EQ(c.after ? std::optional(c.target) : std::nullopt, report.before)
        << label;
  }
}

}  // namespace
}  // namespace engine
