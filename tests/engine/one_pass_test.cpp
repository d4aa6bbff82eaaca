#include "engine/one_pass.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/change_list.h"
#include "tests/support/both_ways.h"
#include "tests/support/memory_log.h"
#include "tests/support/random_input.h"
#include "tests/support/reference/line_file.h"
#include "tests/support/reference/set_key.h"

namespace engine {
namespace {

using both_ways::InOnePass;
using both_ways::InOrder;
using both_ways::Result;
using testing_support::MemoryLog;
using testing_support::Random;
using testing_support::RandomText;

constexpr HashKey kHashKey{0x5eed5eed5eed5eedu, 0x0123456789abcdefu};

Result ByReference(const std::string& text,
                   const NumberedRecords& records) {
  Result result;
  reference::WorkingLines lines = reference::SplitLines(text);
  MemoryLog log;
  for (const NumberedRecord& r : records)
    reference::SetKeyValue(lines, log, r.record().Section, r.record().Key,
                           r.record().Value);
  result.log = log.text();
  result.written = reference::JoinLines(lines, reference::LineEndOf(text));
  result.count = lines.Count();
  return result;
}

// Runs the records both ways and by the reference; whether they took the
// pass.
bool ExpectBothWaysSame(const std::string& text,
                        const std::string& change_text,
                        const std::string& label) {
  NumberedRecords records = UsableRecords(change_text);
  Result reference = ByReference(text, records);
  Result in_order = InOrder(text, change_text, records, kHashKey);
  EXPECT_EQ(reference.log, in_order.log) << label;
  EXPECT_EQ(reference.written, in_order.written) << label;
  std::optional<OnePassPlan> plan = OnePassPlan::For(records, kHashKey);
  if (!plan) return false;
  Result passed = InOnePass(text, change_text, std::move(*plan));
  EXPECT_EQ(reference.log, passed.log) << label;
  EXPECT_EQ(reference.written, passed.written) << label;
  EXPECT_EQ(reference.count, passed.count) << label;
  EXPECT_EQ(in_order.report, passed.report) << label;
  return true;
}

// Change lists made to qualify for the pass now and then: Sections and
// Keys from texts that seldom meet, keys shared by many records and found
// in no line, anchors named again and again; and, as often, lists that
// mix them (a Key that is some record's Section, keys that can never be
// found), which must go the general way.
std::string RandomChangeList(Random& random) {
  static const std::vector<std::string> kSections = {
      "[A]", "[A]", "[B]", "[Net]", "[Z]", "a", "P o", "[A] ", "Host"};
  static const std::vector<std::string> kKeys = {
      "Port", "Port", "x", "new", "new", ";Port", "Stra\xdf" "e", "[B]",
      "Host", "Port ", "a#b", "k=v"};
  static const std::vector<std::string> kValues = {
      "1", "2", "80", "", "a=b#c", " 1", "x\ty", "2 # c"};
  const bool plain = random.OneIn(2);
  std::string list;
  size_t count = random.Below(12);
  for (size_t i = 0; i < count; ++i) {
    std::string section = random.Pick(kSections);
    std::string key = random.Pick(kKeys);
    if (plain) {
      // Keys that can be found and meet no Section.
      while (key == "Host" || key == "Port " || key == "a#b" || key == "k=v" ||
             key == "[B]")
        key = random.Pick(kKeys);
      if (section == "Host") section = "[B]";
    }
    list += section + "\t" + key;
    if (!random.OneIn(5)) list += "\t" + random.Pick(kValues);
    list += random.OneIn(6) ? "\r\n" : "\n";
    if (random.OneIn(10)) list += "\n";
  }
  return list;
}

TEST(OnePass, GivesTheReferenceResultsAndTheSameReportAsTheGeneralWay) {
  int passed = 0;
  int general = 0;
  for (std::uint64_t seed = 0; seed < 6000; ++seed) {
    Random random(seed);
    std::string text = RandomText(random);
    std::string change_text = RandomChangeList(random);
    std::string label = "seed " + std::to_string(seed);
    (ExpectBothWaysSame(text, change_text, label) ? passed : general)++;
    if (::testing::Test::HasFailure()) return;
  }
  // Both ways were taken, each often.
  EXPECT_GT(passed, 2000);
  EXPECT_GT(general, 2000);
}

// The inputs that decide between the ways, each on a target that shows
// what taking the wrong way would do.
TEST(OnePass, TakesOnlyListsWhoseRecordsMeetPerKey) {
  struct Case {
    const char* label;
    const char* text;
    const char* change_list;
    bool passes;
  };
  static const Case kCases[] = {
      {"a Key that is another record's Section", "[A]\nx=1\n",
       "[A]\t[B]\t1\n[B]\tx\t2\n", false},
      {"a Key that is its own Section", "[A]\n", "[A]\t[A]\t1\n", false},
      {"a Key with a blank at its end", "[A]\n", "[A]\tPort \t1\n", false},
      {"a Key with a blank at its start", "[A]\n", "[A]\t Port\t1\n", false},
      {"a Key holding #", "[A]\n", "[A]\tPort#\t1\n", false},
      {"a Key holding =", "[A]\n", "[A]\tk=v\t1\n", false},
      {"a Key with a control byte at its end", "[A]\n", "[A]\tPort\x01\t1\n",
       false},
      {"new keys shared by records", "[A]\n[B]\n",
       "[B]\tPort\t1\n[A]\tPort\t2\n[B]\tPort\t3\n", true},
      {"repeated anchors", "[A]\nPort=1\n",
       "[A]\tPort\t2\n[A]\tPort\t3\n[A]\tPort\t3\n", true},
      {"a header as a Key", "[A]\n[B]\n", "[A]\t[B]\t1\n", true},
      {"an ordinary key line as an anchor", "Host=h\nPort=1\n",
       "Host\tPort\t2\n", true},
  };
  for (const Case& c : kCases) {
    NumberedRecords records = UsableRecords(c.change_list);
    EXPECT_EQ(c.passes, OnePassPlan::For(records, kHashKey).has_value())
        << c.label;
    EXPECT_EQ(c.passes, ExpectBothWaysSame(c.text, c.change_list, c.label))
        << c.label;
  }
}

// Keys whose hashes share their low 8 bits share their first slot in every
// table the plan may make for some 40 texts (at most 8 slots a text: 256),
// so that past the 32 slots a look-up may read, the list goes the general
// way, with the same results; within them, it takes the pass.
TEST(OnePass, GivesUpOnTextsThatCollidePastTheTablesBound) {
  std::vector<std::string> keys;
  for (int i = 0; keys.size() < 40; ++i) {
    std::string key = "k" + std::to_string(i);
    if ((SipHash(kHashKey, key) & 0xff) == 0) keys.push_back(key);
  }
  for (size_t count : {30, 40}) {
    std::string change_list;
    for (size_t i = 0; i < count; ++i)
      change_list += "[S]\t" + keys[i] + "\tv\n";
    NumberedRecords records = UsableRecords(change_list);
    const bool passes = count == 30;
    EXPECT_EQ(passes, OnePassPlan::For(records, kHashKey).has_value())
        << count;
    EXPECT_EQ(passes, ExpectBothWaysSame("[S]\nk1=1\n", change_list,
                                         std::to_string(count)))
        << count;
  }
}

// Lines added under one anchor stand in the reverse order of their records,
// each followed by what later records made of it; a record whose anchor
// stands above a line another record added finds that line.
TEST(OnePass, PutsAddedLinesWhereTheRecordsOneByOneWould) {
  const std::string text = "[A]\r\nx=1\r\n[B]\r\n[C]\r\n";
  const std::string change_list =
      "[A]\tPort\t1\n[A]\tHost\t2\n[B]\tPort\t3\n[A]\tPort\t4\n"
      "[C]\tPort\t5\n[A]\tHost\n[B]\tName\n[B]\tName\t6\n"
      "[C]\tQ\t2\n[A]\tQ\t1\n";
  ASSERT_TRUE(ExpectBothWaysSame(text, change_list, "added lines"));
  NumberedRecords records = UsableRecords(change_list);
  Result passed =
      InOnePass(text, change_list, *OnePassPlan::For(records, kHashKey));
  EXPECT_EQ(
      "[A]\r\n# Host=2\r\nHost=\r\n# Port=1\r\nPort=4\r\nx=1\r\n[B]\r\n"
      "Name\r\nPort=3\r\n[C]\r\n# Q=2\r\nQ=1\r\nPort=5\r\n",
      passed.written);
  EXPECT_EQ(
      "A: Port=1\nA: Host=2\nA: Port=3\nM: Port=4\nA: Port=5\nM: Host=\n"
      "A: Name\nA: Q=2\nM: Q=1\n",
      passed.log);
}

// The pass cut into pieces at line breaks, on threads: every count gives
// what one thread gives, wherever the pieces' edges fall. Padding the
// text's start moves the edges over every byte of it: a break just before
// an edge and just after, a CR at the end of one piece with its LF at the
// start of the next, a header, an anchor or a key line cut by an edge.
TEST(OnePass, GivesTheSameOnAnyCountOfThreads) {
  struct Case {
    const char* label;
    std::string text;
    std::string change_list;
  };
  const std::string list =
      "[A]\tPort\t2\n[B]\tx\t3\n[B]\tnew\t1\n[A]\tnew\t4\n[C]\tPort\n";
  const Case kCases[] = {
      {"LF", "[A]\nPort=1\n[B]\nx=2\ny=3\n[C]\nPort=5\n", list},
      {"CR LF", "[A]\r\nPort=1\r\n[B]\r\nx=2\r\n[C]\r\nPort=5\r\n", list},
      {"CR alone and mixed", "[A]\rPort=1\r\n[B]\n\rx=2\r\r\n[C]\rPort", list},
      {"no break at the end", "[B]\nx=2\n[A]\nPort=1", list},
      {"long headers and keys",
       "[AAAAAAAAAAAAAAAAAAAAAAAAA]\r\nPortPortPortPortPortPort=1\r\n"
       "  [A] = x\r\n[A]\r\nPort = 1 # c\r\n[B]\r\nx=2",
       "[AAAAAAAAAAAAAAAAAAAAAAAAA]\tPortPortPortPortPortPort\t2\n" + list},
      {"empty lines", "\n\n[A]\n\n\nPort=1\n\n[B]\n\n", list},
  };
  for (const Case& c : kCases) {
    NumberedRecords records = UsableRecords(c.change_list);
    ASSERT_TRUE(OnePassPlan::For(records, kHashKey).has_value()) << c.label;
    for (size_t pad = 0; pad < 24; ++pad) {
      for (const char* padding : {"#", "\r\n"}) {
        std::string text;
        for (size_t i = 0; i < pad; ++i) text += padding;
        if (pad > 0 && padding[0] == '#') text += "\n";
        text += c.text;
        std::string label = std::string(c.label) + ", padded " +
                            std::to_string(pad) + " with " +
                            (padding[0] == '#' ? "#" : "CR LF");
        ASSERT_TRUE(ExpectBothWaysSame(text, c.change_list, label));
        Result one = InOnePass(text, c.change_list,
                               *OnePassPlan::For(records, kHashKey), 1);
        for (int threads = 2; threads <= 4; ++threads) {
          Result more = InOnePass(text, c.change_list,
                                  *OnePassPlan::For(records, kHashKey),
                                  threads);
          std::string with = label + ", " + std::to_string(threads) +
                             " threads";
          EXPECT_EQ(one.log, more.log) << with;
          EXPECT_EQ(one.written, more.written) << with;
          EXPECT_EQ(one.count, more.count) << with;
          EXPECT_EQ(one.report, more.report) << with;
        }
      }
    }
  }
  // And random texts and lists, as the test of both ways makes them.
  for (std::uint64_t seed = 0; seed < 3000; ++seed) {
    Random random(seed);
    std::string text = RandomText(random);
    std::string change_text = RandomChangeList(random);
    NumberedRecords records = UsableRecords(change_text);
    if (!OnePassPlan::For(records, kHashKey)) continue;
    Result one = InOnePass(text, change_text,
                           *OnePassPlan::For(records, kHashKey), 1);
    for (int threads = 2; threads <= 4; ++threads) {
      Result more = InOnePass(text, change_text,
                              *OnePassPlan::For(records, kHashKey), threads);
      std::string with = "seed " + std::to_string(seed) + ", " +
                         std::to_string(threads) + " threads";
      EXPECT_EQ(one.log, more.log) << with;
      EXPECT_EQ(one.written, more.written) << with;
      EXPECT_EQ(one.count, more.count) << with;
      EXPECT_EQ(one.report, more.report) << with;
    }
    if (::testing::Test::HasFailure()) return;
  }
}

}  // namespace
}  // namespace engine
