/*
 * Checks the rule for setting one key over a plain list of lines. A record names an anchor line, a
 * key and a value: the key is looked for below the anchor, and its line is left, replaced under a
 * commented-out copy, or added right under the anchor. Each case runs its records in order over
 * one list and one log, then compares the lines, the log text and the last result.
 */
#include "engine/reference/set_key.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/lines.h"
#include "tests/support/memory_log.h"

namespace engine::reference {
namespace {

using testing_support::AsVector;

// One call's arguments. The section is matched like a key, so it can name an ordinary key line as
// well as a bracketed header.
struct Record {
  const char* section;
  const char* key;
  const char* value;
};

TEST(SetKeyValue, AddsCommentsOutOrLeavesLines) {
  struct Case {
    const char* label;
    std::vector<std::string> lines;
    std::vector<Record> records;
    std::vector<std::string> expected_lines;
    const char* expected_log;
    bool expected_changed;  // of the last record
  };
  // A new line is the old text up to the first equals sign, then the sign and the value: "  Port =
  // 80   # web" with 81 gives "  Port =81", and the old line gets "# " in front. Whole lines are
  // compared, so "Port = 80" is rewritten to "Port =80" although the value is the same, and the
  // second identical record then finds nothing to do.
  const Case kCases[] = {
      {"missing key goes under the anchor",
       {"[Net]", "Host=a"}, {{"[Net]", "Port", "80"}},
       {"[Net]", "Port=80", "Host=a"}, "A: Port=80\n", true},
      {"empty value adds the key alone",
       {"[Net]", "Host=a"}, {{"[Net]", "Flag", ""}},
       {"[Net]", "Flag", "Host=a"}, "A: Flag\n", true},
      {"changed value keeps what stood before the equals sign",
       {"[Net]", "  Port = 80   # web"}, {{"[Net]", "Port", "81"}},
       {"[Net]", "#   Port = 80   # web", "  Port =81"}, "M:   Port =81\n", true},
      {"same value changes nothing",
       {"[Net]", "Port=80"}, {{"[Net]", "Port", "80"}},
       {"[Net]", "Port=80"}, "", false},
      {"blank before the equals sign makes a new line once",
       {"[Net]", "Port = 80"}, {{"[Net]", "Port", "80"}, {"[Net]", "Port", "80"}},
       {"[Net]", "# Port = 80", "Port =80"}, "M: Port =80\n", false},
      {"empty value keeps the equals sign",
       {"[Net]", "Port=80"}, {{"[Net]", "Port", ""}},
       {"[Net]", "# Port=80", "Port="}, "M: Port=\n", true},
      {"two changes of one key leave two comments",
       {"[Net]", "Port=1"}, {{"[Net]", "Port", "2"}, {"[Net]", "Port", "3"}},
       {"[Net]", "# Port=1", "# Port=2", "Port=3"}, "M: Port=2\nM: Port=3\n", true},
      {"trailing comment is replaced",
       {"[Net]", "Port=80 # web"}, {{"[Net]", "Port", "80"}},
       {"[Net]", "# Port=80 # web", "Port=80"}, "M: Port=80\n", true},
      {"key line without equals sign is left",
       {"[Net]", "Port"}, {{"[Net]", "Port", "80"}},
       {"[Net]", "Port"}, "", false},
      {"missing anchor changes nothing",
       {"[Net]", "x=1"}, {{"[Web]", "Port", "80"}},
       {"[Net]", "x=1"}, "", false},
      {"key under a later section is found there",
       {"[A]", "x=1", "[B]", "Port=1"}, {{"[A]", "Port", "2"}},
       {"[A]", "x=1", "[B]", "# Port=1", "Port=2"}, "M: Port=2\n", true},
      {"key before the anchor is not found",
       {"Port=1", "[Net]"}, {{"[Net]", "Port", "2"}},
       {"Port=1", "[Net]", "Port=2"}, "A: Port=2\n", true},
      {"equals sign inside a comment",
       {"[Net]", "Key # note = 2"}, {{"[Net]", "Key", "5"}},
       {"[Net]", "# Key # note = 2", "Key # note =5"}, "M: Key # note =5\n", true},
      {"keys added under one anchor end in reverse order",
       {"[Net]"}, {{"[Net]", "A", "1"}, {"[Net]", "B", "2"}},
       {"[Net]", "B=2", "A=1"}, "A: A=1\nA: B=2\n", true},
      {"value with equals and number signs is written as it is",
       {"[Net]"}, {{"[Net]", "Url", "a=b#c"}},
       {"[Net]", "Url=a=b#c"}, "A: Url=a=b#c\n", true},
      {"key with a blank is never found",
       {"[Net]", "Port =1"}, {{"[Net]", "Port ", "80"}, {"[Net]", "Port ", "80"}},
       {"[Net]", "Port =80", "Port =80", "Port =1"},
       "A: Port =80\nA: Port =80\n", true},
      {"an ordinary key line serves as anchor",
       {"Host=a", "Port=1"}, {{"Host", "Port", "2"}},
       {"Host=a", "# Port=1", "Port=2"}, "M: Port=2\n", true},
      {"an added line is found by a later record",
       {"[Net]"}, {{"[Net]", "Port", "1"}, {"Port", "Sub", "x"}},
       {"[Net]", "Port=1", "Sub=x"}, "A: Port=1\nA: Sub=x\n", true},
  };
  for (const Case& c : kCases) {
    // The list and the log live for the whole case, so a later record works on the lines an
    // earlier one left and the log gathers the entries of both.
    WorkingLines lines(c.lines);
    testing_support::MemoryLog log;
    bool changed = false;
    // Each result overwrites the one before. A case can therefore end in false although its first
    // record changed the lines.
    for (const Record& r : c.records)
      changed = SetKeyValue(lines, log, r.section, r.key, r.value);
    EXPECT_EQ(c.expected_lines, AsVector(lines)) << c.label;
    EXPECT_EQ(c.expected_log, log.text()) << c.label;
    EXPECT_EQ(c.expected_changed, changed) << c.label;
  }
}

}  // namespace
}  // namespace engine::reference
