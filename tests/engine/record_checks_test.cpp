#include "engine/record_checks.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/change_run.h"
#include "engine/indexed_set_key.h"
#include "files/posix/posix_file_system.h"
#include "tests/support/memory_log.h"
#include "tests/support/temp_dir.h"

namespace engine {
namespace {

using testing_support::MemoryLog;
using testing_support::TempDir;
using testing_support::WriteBytes;

TEST(KeyNeverFound, IsAKeyNoKeyPartCanEqual) {
  struct Case {
    std::string key;
    bool never;
  };
  // A "#" or "=" anywhere rules a key out, and so does a blank or a control byte up to 0x1F at
  // either end. A blank inside does not, nor does 0x7F or 0xA0 at the end.
  const Case kCases[] = {
      {"Port", false},       {"Max Port", false},  {"[Net]", false},
      {"K\xE4se\xA0", false}, {";Port", false},     {"Port#", true},
      {"a=b", true},         {" Port", true},      {"Port ", true},
      {"\x01Port", true},    {"Port\x7F", false},  {"Port\x1F", true},
  };
  for (const Case& c : kCases) EXPECT_EQ(c.never, KeyNeverFound(c.key)) << c.key;
}

// A log that keeps the warnings, each as "<place>: <what>".
class WarningLog : public MemoryLog {
 public:
  void Warn(std::string_view place, std::string_view what) override {
    warnings.push_back(std::string(place) + ": " + std::string(what));
  }
  std::vector<std::string> warnings;
};

// The warnings come after the whole log, in the order of the change list,
// whichever record found what; a run that stops early has none.
TEST(RecordChecks, WarnAfterTheLogInChangeListOrder) {
  TempDir dir;
  WriteBytes(dir / "my.ini", "[a]\nx=1\n[b]\ny=1\n");
  // Record 1 changes y under its own anchor and gives no warning. Record 2 finds no "[c]" and logs
  // nothing. Record 3 searches on from "[a]" past "[b]" and changes the y=2 of record 1 to y=3.
  // Record 4 adds "q#" under "[a]".
  WriteBytes(dir / "werte.ini", "[b]\ty\t2\n[c]\tz\t1\n[a]\ty\t3\n[a]\tq#\t1\n");
  RunSettings settings{dir / "my.ini", dir / "werte.ini", false, false};
  files::PosixFileSystem file_system(std::chrono::milliseconds(0));
  const platform::FixedClock clock({2024, 5, 17});
  platform::FixedRandom random(1);
  WarningLog log;
  EXPECT_TRUE(RunChanges(settings, log, file_system, clock, random).completed);
  EXPECT_EQ(
      "Zeilen in my.ini = 4\nZeilen in werte.ini = 4\n\nM: y=2\nM: y=3\n"
      "A: q#=1\n-- Ende --\n",
      log.text());
  const std::string werte = dir / "werte.ini";
  EXPECT_EQ((std::vector<std::string>{
                werte + ":2: der Anker \"[c]\" steht in keiner Zeile; die "
                        "Zeile \xC3\xA4ndert nichts",
                werte + ":3: der Schl\xC3\xBCssel \"y\" steht erst unter [b], "
                        "nach dem Abschnitt des Ankers; die Zeile wirkt dort",
                werte + ":4: der Schl\xC3\xBCssel \"q#\" wird nie gefunden "
                        "(\"#\" oder \"=\" darin oder ein Leer- oder "
                        "Steuerzeichen am Rand): jeder Lauf f\xC3\xBC" "gt ihn "
                        "neu ein"}),
            log.warnings);

  WarningLog stopped;
  // The explicit length 9 keeps the NUL in the file. The record before it names a missing anchor,
  // which drew a warning in the first run, so the empty list shows that a stopped run drops even
  // that.
  WriteBytes(dir / "werte.ini", std::string("[c]\tz\t1\n\0", 9));
  EXPECT_FALSE(RunChanges(settings, stopped, file_system, clock, random).completed);
  EXPECT_TRUE(stopped.warnings.empty());
}

// A key found below a later header than its anchor's is named with the
// section that holds it: the last header above the key line, as the lines
// stand when its record is applied.
TEST(RecordChecks, AKeyBelowALaterHeaderNamesTheSectionThatHoldsIt) {
  struct Case {
    const char* target;
    std::vector<ChangeFields> records;
    std::vector<std::string> warned;  // "<line>: <header>" for each warning
  };
  const Case kCases[] = {
      {"[A]\nx=1\n[B]\ny=2\n[C]\nk=3\n", {{"[A]", "k", "4"}}, {"1: [C]"}},
      {"[A]\n[B]\nk=1\n[C]\n", {{"[A]", "k", "2"}}, {"1: [B]"}},
      {"[A]\nk=1\n[B]\nk=2\n", {{"[A]", "k", "3"}}, {}},
      {"[A]\nx=1\n[B]\n[C]  # c\nk=1\n", {{"[A]", "k", "1"}}, {"1: [C]"}},
      // The second record finds the line the first one added under [C].
      {"[A]\n[B]\n[C]\nk=1\n",
       {{"[B]", "k", "2"}, {"[A]", "k", "3"}},
       {"1: [C]", "2: [C]"}},
  };
  for (const Case& c : kCases) {
    RecordChecks checks(c.target);
    IndexedLines lines(std::string(c.target), HashKey{1, 2},
                       [] { return std::optional<HashKey>(); });
    WarningLog log;
    std::int64_t number = 0;
    for (const ChangeFields& record : c.records) {
      RecordFound found;
      SetKeyValue(lines, log, record.Section, record.Key, record.Value,
                  &found);
      checks.Check(++number, record, found, lines);
    }
    checks.ForEachWarning("w", "/etc/my.ini", nullptr, lines,
                          [&log](WarningKind, std::int64_t,
                                 std::string_view place,
                                 std::string_view what) {
                            log.Warn(place, what);
                          });
    std::vector<std::string> warned;
    for (const std::string& warning : log.warnings) {
      size_t under = warning.find("steht erst unter ");
      ASSERT_NE(std::string::npos, under) << warning;
      size_t comma = warning.find(',', under);
      warned.push_back(warning.substr(2, warning.find(':', 2) - 2) + ": " +
                       warning.substr(under + 17, comma - under - 17));
    }
    EXPECT_EQ(c.warned, warned) << c.target;
  }
}

}  // namespace
}  // namespace engine
