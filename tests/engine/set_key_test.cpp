// The rule for one change, case by case, against both engines: the
// reference (plain scans over a line list) and the engine a run uses
// (IndexedLines). Each case names its expected lines, log and result.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/indexed_lines.h"
#include "engine/indexed_set_key.h"
#include "engine/run_log.h"
#include "engine/sip_hash.h"
#include "tests/support/lines.h"
#include "tests/support/memory_log.h"
#include "tests/support/reference/set_key.h"
#include "tests/support/reference/working_lines.h"
#include "tests/support/written_text.h"

namespace engine {
namespace {

// Each engine behind the same three steps: made from a list of lines, a
// record applied, the lines read back as a list.
class ReferenceEngine {
 public:
  // Takes its own copy of the list and moves it into place, so the case table stays intact for the
  // next engine.
  explicit ReferenceEngine(std::vector<std::string> lines)
      : lines_(std::move(lines)) {}
  bool SetKeyValue(RunLog& log, std::string_view section, std::string_view key,
                   std::string_view value) {
    // The namespace must be written out: inside the class the plain name finds this member and
    // hides the free function.
    return reference::SetKeyValue(lines_, log, section, key, value);
  }
  std::vector<std::string> Lines() const {
    return testing_support::AsVector(lines_);
  }

 private:
  reference::WorkingLines lines_;
};

// Drives the indexed engine, which is built from one text and not from a list. The lines are
// therefore joined before construction and cut apart again for the comparison, so both engines can
// be held against the same expected lists.
class IndexedEngine {
 public:
  // The hash key is a constant, so the hashes do not differ from one test run to the next. The
  // callable passed last has no other key to offer and returns an empty optional.
  explicit IndexedEngine(const std::vector<std::string>& lines)
      : lines_(Text(lines), HashKey{0x5eed5eed5eed5eedu, 0x0123456789abcdefu},
               []() -> std::optional<HashKey> { return std::nullopt; }) {}
  bool SetKeyValue(RunLog& log, std::string_view section, std::string_view key,
                   std::string_view value) {
    // Qualified for the same reason as in the reference engine: the member of this name would
    // otherwise be found first and would not fit the arguments.
    return engine::SetKeyValue(lines_, log, section, key, value);
  }
  // Every line comes back followed by CR LF, and none holds a break.
  std::vector<std::string> Lines() const {
    std::string text = testing_support::WrittenText(lines_);
    std::vector<std::string> lines;
    // Each step cuts up to the next CR LF and moves past the pair. For "a\r\nb\r\n" the first line
    // ends at 1 and the next starts at 3; the second ends at 4 and moves to 6, the size, which
    // stops the loop. An empty text gives an empty list.
    for (size_t at = 0; at < text.size();) {
      size_t end = text.find("\r\n", at);
      lines.push_back(text.substr(at, end - at));
      at = end + 2;
    }
    return lines;
  }

 private:
  // Ends the last line with CR LF too, so that a list of n lines has n breaks. A line that held a
  // break itself would come back as two.
  static std::string Text(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text.append(line).append("\r\n");
    return text;
  }

  IndexedLines lines_;
};

// The fixture is empty on purpose: the engine under test comes in as TypeParam and is made anew
// for each case.
template <typename Engine>
class SetKeyValueTest : public ::testing::Test {};

using Engines = ::testing::Types<ReferenceEngine, IndexedEngine>;
// Has to stand before the typed tests of this suite. The body below is then compiled and run once
// for each engine in the list.
TYPED_TEST_SUITE(SetKeyValueTest, Engines);

struct Record {
  const char* section;
  const char* key;
  const char* value;
};

// An engine needs a constructor from a list of lines, SetKeyValue and Lines to take part. Both
// must give the same lines, the same log text and the same result, down to the blanks.
TYPED_TEST(SetKeyValueTest, AddsCommentsOutOrLeavesLines) {
  struct Case {
    const char* label;
    std::vector<std::string> lines;
    std::vector<Record> records;
    std::vector<std::string> expected_lines;
    const char* expected_log;
    bool expected_changed;  // of the last record
  };
  // The search for a key goes on past later section headers but does not look above the anchor, so
  // "Port=1" before "[Net]" stays and a second one is added. Added lines go directly under the
  // anchor: A, then B, end as B, A. The first equals sign counts even behind a number sign, so
  // "Key # note = 2" with 5 becomes "Key # note =5". A key that ends in a blank equals no key
  // part, so it is added again each time.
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
    // One engine serves all records of a case, because some cases need the line that the record
    // before them added.
    TypeParam lines(c.lines);
    testing_support::MemoryLog log;
    bool changed = false;
    for (const Record& r : c.records)
      changed = lines.SetKeyValue(log, r.section, r.key, r.value);
    EXPECT_EQ(c.expected_lines, lines.Lines()) << c.label;
    EXPECT_EQ(c.expected_log, log.text()) << c.label;
    EXPECT_EQ(c.expected_changed, changed) << c.label;
  }
}

}  // namespace
}  // namespace engine
