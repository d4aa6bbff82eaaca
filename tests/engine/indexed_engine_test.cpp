#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/change_run.h"
#include "engine/indexed_lines.h"
#include "engine/indexed_set_key.h"
#include "engine/key_index.h"
#include "engine/sip_hash.h"
#include "files/posix/posix_file_system.h"
#include "platform/exception.h"
#include "platform/random.h"
#include "tests/support/memory_log.h"
#include "tests/support/reference/line_file.h"
#include "tests/support/reference/set_key.h"
#include "tests/support/temp_dir.h"
#include "tests/support/written_text.h"

namespace engine {
namespace {

using reference::JoinLines;
using reference::LineEndOf;
using reference::SplitLines;
using reference::WorkingLines;
using testing_support::MemoryLog;
using testing_support::WrittenText;

constexpr HashKey kHashKey{0x5eed5eed5eed5eedu, 0x0123456789abcdefu};

// The keys an index draws after kHashKey: a fixed sequence, so that every
// run of the tests sees the same, none of them kHashKey.
HashKeySource FreshKeys() {
  return [n = std::uint64_t{0}]() mutable {
    ++n;
    return HashKey{n * 0x9E3779B97F4A7C15u, ~n};
  };
}
// An index that draws kHashKey every time, as if whoever wrote the text
// knew every key the run would draw.
HashKeySource KnownKeys() {
  return [] { return kHashKey; };
}
// A system whose random source fails after the run's first key.
HashKeySource NoKeys() {
  return []() -> std::optional<HashKey> { return std::nullopt; };
}

// A small generator of our own, so that a seed gives the same input with
// every standard library.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15u + 1) {}
  std::uint64_t Next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return state_;
  }
  size_t Below(size_t n) { return static_cast<size_t>(Next() % n); }
  bool OneIn(size_t n) { return Below(n) == 0; }
  template <typename T>
  const T& Pick(const std::vector<T>& choices) {
    return choices[Below(choices.size())];
  }

 private:
  std::uint64_t state_;
};

struct Record {
  std::string section;
  std::string key;
  std::string value;
};

// Key parts that recur: headers, ordinary keys (which also serve as
// anchors), a header written as a key, a blank inside, a semicolon, a
// non-ASCII byte.
const std::vector<std::string> kKeys = {
    "[A]", "[B]", "[Net]", "Port", "Host", "a", "x", "P o", ";Port", "Stra\xdf" "e"};
const std::vector<std::string> kValues = {"1", "2", "80", "", "a=b#c", " 1",
                                          "x\ty"};
const std::vector<std::string> kPads = {"", "", "", " ", "  ", "\t"};
const std::vector<std::string> kBreaks = {"\r\n", "\r\n", "\n", "\r", "\n\r"};

std::string RandomLine(Random& random) {
  switch (random.Below(10)) {
    case 0:
    case 1:
      return random.Pick(kPads) + "[" + random.Pick(std::vector<std::string>{
                                            "A", "B", "Net"}) +
             "]" + random.Pick(kPads) +
             (random.OneIn(4) ? std::string("# main") : std::string());
    case 2:
    case 3:
    case 4:
      return random.Pick(kPads) + random.Pick(kKeys) + random.Pick(kPads) + "=" +
             random.Pick(kPads) + random.Pick(kValues) +
             (random.OneIn(5) ? std::string(" # web") : std::string());
    case 5:
      return random.Pick(kKeys) + "=" + random.Pick(kValues);
    case 6:
      return random.Pick(kPads) + random.Pick(kKeys) + random.Pick(kPads);
    case 7:
      return random.Pick(std::vector<std::string>{
          "# Port=1", "#", "   # x", "=x", "a#b=c", "Port # note = 2", "",
          "  ", "\x01", "[A]=1", "Port=1=2"});
    default:
      return random.Pick(kKeys) + "=" + random.Pick(kValues) + random.Pick(kPads);
  }
}

// Anchors include missing ones and ones with a blank; keys include texts
// that can never equal a key part ("Port ", "a#b", "k=v"), which are then
// added again by every record that names them.
Record RandomRecord(Random& random) {
  static const std::vector<std::string> kSections = {
      "[A]", "[A]", "[B]", "[Net]", "[Z]", "Port", "a", "Host", "[A] ", "P o"};
  static const std::vector<std::string> kRecordKeys = {
      "Port", "Port", "Host", "a", "x", "Port ", " Port", "a#b", "k=v",
      "[A]", "[B]", "P o", ";Port", "Stra\xdf" "e", "new", "Port #"};
  return {random.Pick(kSections), random.Pick(kRecordKeys),
          random.Pick(kValues)};
}

std::string RandomText(Random& random) {
  std::string text;
  size_t count = random.Below(30);
  for (size_t i = 0; i < count; ++i) {
    text += RandomLine(random);
    if (i + 1 < count || random.OneIn(2)) text += random.Pick(kBreaks);
  }
  if (random.OneIn(40) && !text.empty())
    text.insert(random.Below(text.size()), 1, '\0');
  return text;
}

std::string Named(const char* prefix, int number) {
  return std::string(prefix).append(std::to_string(number));
}

std::string Shown(const std::string& bytes) {
  std::string shown;
  for (unsigned char c : bytes) {
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      shown += static_cast<char>(c);
    } else {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02X", c);
      shown += escape;
    }
  }
  return shown;
}

// Applies the records to both engines, comparing the result and the new log
// lines after every record and the whole text at the end; stops at the first
// difference.
void ExpectSameAsReference(const std::string& text,
                           const std::vector<Record>& records,
                           const std::string& label,
                           HashKeySource fresh_keys = FreshKeys()) {
  WorkingLines reference = SplitLines(text);
  IndexedLines indexed(text, kHashKey, std::move(fresh_keys));
  ASSERT_EQ(reference.Count(), indexed.Count()) << label;
  MemoryLog reference_log;
  MemoryLog indexed_log;
  // Built only when an assertion fails.
  auto where = [&](size_t r) {
    std::string where = label;
    where.append(", record ").append(std::to_string(r));
    where.append(" (").append(Shown(records[r].section));
    where.append(" | ").append(Shown(records[r].key));
    where.append(" | ").append(Shown(records[r].value));
    return where.append(") on ").append(Shown(text));
  };
  for (size_t r = 0; r < records.size(); ++r) {
    const Record& record = records[r];
    size_t logged = reference_log.text().size();
    bool reference_changed = SetKeyValue(reference, reference_log,
                                         record.section, record.key, record.value);
    bool indexed_changed = SetKeyValue(indexed, indexed_log, record.section,
                                       record.key, record.value);
    ASSERT_EQ(reference_changed, indexed_changed) << where(r);
    ASSERT_EQ(std::string_view(reference_log.text()).substr(logged),
              std::string_view(indexed_log.text()).substr(logged))
        << where(r);
    ASSERT_EQ(reference.Count(), indexed.Count()) << where(r);
  }
  EXPECT_EQ(JoinLines(reference, LineEndOf(text)),
            std::string_view(WrittenText(indexed)))
      << label << " on " << Shown(text);
}

TEST(IndexedLines, GivesTheReferenceResultsOnSeededRandomInputs) {
  for (std::uint64_t seed = 1; seed <= 10000; ++seed) {
    Random random(seed);
    std::string text = RandomText(random);
    std::vector<Record> records(1 + random.Below(30));
    for (Record& record : records) record = RandomRecord(random);
    ExpectSameAsReference(text, records, "seed " + std::to_string(seed));
    if (HasFailure()) return;
  }
}

// Hundreds of lines inserted at one place, and then between each other,
// make the labels of added lines run out of room again and again.
TEST(IndexedLines, GivesTheReferenceResultsWhenManyLinesGoToOnePlace) {
  struct Case {
    const char* label;
    std::string text;
    std::vector<Record> records;
  };
  std::vector<Case> cases;
  {
    Case c{"a key never found is added under its anchor every time",
           "[A]\r\nPort=1\r\n[B]\r\n", {}};
    for (int i = 0; i < 400; ++i) c.records.push_back({"[A]", "Port ", std::to_string(i)});
    c.records.push_back({"[A]", "Port", "2"});
    cases.push_back(c);
  }
  {
    Case c{"new keys go under one anchor in reverse order, then change",
           "[A]\r\n[B]\r\nx=1\r\n", {}};
    for (int i = 0; i < 300; ++i) c.records.push_back({"[B]", Named("k", i), "1"});
    for (int i = 0; i < 300; i += 7) c.records.push_back({"[A]", Named("k", i), "2"});
    for (int i = 0; i < 300; i += 3) c.records.push_back({"[B]", Named("k", i), "3"});
    cases.push_back(c);
  }
  {
    Case c{"one key changed over and over leaves a growing history",
           "[A]\nPort=0\n[A]\nPort=0\n", {}};
    for (int i = 0; i < 300; ++i)
      c.records.push_back({i % 2 ? "[A]" : "Port", "Port", std::to_string(i + 1)});
    cases.push_back(c);
  }
  {
    Case c{"added lines become anchors of further added lines", "[A]\n", {}};
    for (int i = 0; i < 200; ++i) {
      c.records.push_back({"[A]", Named("s", i), "1"});
      c.records.push_back({Named("s", i / 2), Named("t", i), "1"});
      c.records.push_back({Named("s", i / 3), Named("t", i / 5), "2"});
    }
    cases.push_back(c);
  }
  {
    // Every key on more lines than a search reads line by line; one
    // header's gap and one key's history grow longer than a search reads
    // of a gap, and lines of that gap serve as anchors.
    Case c{"keys piled under one header, then one key changed over and over",
           {}, {}};
    for (int s = 0; s < 30; ++s) {
      c.text += Named("[S", s) + "]\r\n";
      for (int k = 0; k < 5; ++k) c.text += Named("k", k) + "=0\r\n";
    }
    for (int i = 0; i < 300; ++i)
      c.records.push_back({"[S10]", Named("n", i), "1"});
    for (int i = 0; i < 300; ++i) {
      c.records.push_back({"[S10]", "k3", std::to_string(i % 7)});
      c.records.push_back(
          {Named("n", i), i % 2 ? "k3" : "k4", std::to_string(i % 5)});
      c.records.push_back({"[S29]", Named("n", i / 2), "2"});
      c.records.push_back({"[S9]", "k3", std::to_string(i % 3)});
    }
    cases.push_back(c);
  }
  {
    Random random(424242);
    Case c{"thousands of random records on one text", {}, {}};
    for (int i = 0; i < 200; ++i) c.text += RandomLine(random) + "\r\n";
    for (int i = 0; i < 3000; ++i) c.records.push_back(RandomRecord(random));
    cases.push_back(c);
  }
  {
    // Each key part on hundreds of lines, sections from empty to longer
    // than a search reads ahead before it asks the index, each header
    // three times.
    Random random(99);
    Case c{"keys with many lines, near and far below their anchors", {}, {}};
    for (int s = 0; s < 60; ++s) {
      c.text += Named("[S", s % 20) + "]" + random.Pick(kBreaks);
      size_t count = random.Below(80);
      for (size_t i = 0; i < count; ++i)
        c.text += random.Pick(kKeys) + "=" + random.Pick(kValues) +
                  random.Pick(kBreaks);
    }
    for (int i = 0; i < 3000; ++i) {
      Record record = RandomRecord(random);
      if (random.OneIn(2))
        record.section = Named("[S", static_cast<int>(random.Below(20))) + "]";
      c.records.push_back(record);
    }
    cases.push_back(c);
  }
  for (const Case& c : cases) {
    ExpectSameAsReference(c.text, c.records, c.label);
    if (HasFailure()) return;
  }
}

// Records whose results depend on their order, on keys of many lines (more
// than a search reads line by line) and on gaps that records make long:
// anchor texts that recur, keys missing from some sections (found under a
// later one), a key twice in one section, keys that one record adds and
// another finds or uses as its anchor, keys that are never found and pile
// up under their anchor, histories of one key changed again and again, and
// values that are often already set.
TEST(IndexedLines, GivesTheReferenceResultsWhereTheOrderOfRecordsMatters) {
  static const std::vector<std::string> kOrderKeys = {
      "k0", "k1", "k2", "k3", "k4", "k5", "n0", "n1"};
  static const std::vector<std::string> kFewValues = {"1", "2", "", "1 "};
  for (std::uint64_t seed = 1; seed <= 30; ++seed) {
    Random random(seed);
    std::string text;
    const int sections = 10 + static_cast<int>(random.Below(60));
    for (int s = 0; s < sections; ++s) {
      text += Named("[S", s % 8) + "]" + random.Pick(kBreaks);
      for (const std::string& key : kOrderKeys) {
        if (random.OneIn(3) || (key[0] == 'n' && !random.OneIn(4))) continue;
        int copies = random.OneIn(10) ? 2 : 1;
        for (int c = 0; c < copies; ++c)
          text += random.Pick(kPads) + key + "=" + random.Pick(kFewValues) +
                  random.Pick(kBreaks);
      }
    }
    std::vector<Record> records;
    const int count = 200 + static_cast<int>(random.Below(1500));
    for (int r = 0; r < count; ++r) {
      std::string section =
          Named("[S", static_cast<int>(random.Below(9))) + "]";
      std::string key = random.Pick(kOrderKeys);
      switch (random.Below(10)) {
        case 0:
          key = Named("a", static_cast<int>(random.Below(12)));
          break;
        case 1:
          key = random.Pick(kOrderKeys) + " ";
          break;
        case 2:
          section = random.OneIn(2)
                        ? random.Pick(kOrderKeys)
                        : Named("a", static_cast<int>(random.Below(12)));
          break;
        default:
          break;
      }
      // Runs of records on one section and one key, as a change list
      // that sets a key over and over gives them.
      int repeat = random.OneIn(8) ? 1 + static_cast<int>(random.Below(20)) : 1;
      for (int i = 0; i < repeat; ++i)
        records.push_back(
            {section, key, random.OneIn(2) ? random.Pick(kFewValues)
                                           : Named("v", r * 100 + i)});
    }
    ExpectSameAsReference(text, records, "order, seed " + std::to_string(seed));
    if (HasFailure()) return;
  }
}

// Key parts whose hashes under kHashKey end in twelve zero bits: in a table
// of up to 4,096 slots they all start their probe run at slot 0, so all but
// the first few go to the index's ordered map.
std::vector<std::string> CollidingKeys(size_t count) {
  std::vector<std::string> keys;
  for (int n = 0; keys.size() < count; ++n) {
    std::string key = Named("c", n);
    if ((SipHash(kHashKey, key) & 0xFFF) == 0) keys.push_back(key);
  }
  return keys;
}

// The same records on keys that collide in the index's table and on keys
// that do not. The lines as read carry key parts under three headers (some
// of them anchors too), and records add, change and use as anchors further
// ones, which makes the table grow after it was built:
//   - a few dozen colliding key parts: the ordered map takes the most of
//     them, too few to draw a new hash key;
//   - a hundred and more: the index draws a new key, under which they are
//     spread over the table, once;
//   - the same when every key drawn is the known one: the index gives up
//     after kMaxRekeys tries and keeps the ordered map;
//   - the same when no new key can be drawn: the ordered map stays;
//   - key parts spread over the table: no ordered map.
TEST(IndexedLines, GivesTheReferenceResultsWhetherKeyPartsCollideOrNot) {
  struct Case {
    const char* label;
    std::vector<std::string> keys;
    size_t in_text;  // the first this many keys may stand in the text
    int lines;       // under each header
    HashKeySource fresh_keys;
    bool ordered;    // the map holds key parts once the text is indexed
    int rekeys;
  };
  std::vector<std::string> plain;
  for (int n = 0; n < 80; ++n) plain.push_back(Named("p", n));
  const std::vector<std::string> colliding = CollidingKeys(160);
  const std::vector<std::string> few(colliding.begin(), colliding.begin() + 80);
  const Case kCases[] = {
      {"colliding key parts", few, 50, 30, FreshKeys(), true, 0},
      {"key parts colliding until a new key", colliding, 100, 80, FreshKeys(),
       false, 1},
      {"key parts colliding under every key drawn", colliding, 100, 80,
       KnownKeys(), true, KeyIndex::kMaxRekeys},
      {"key parts colliding and no new key to be had", colliding, 100, 80,
       NoKeys(), true, 0},
      {"key parts spread over the table", plain, 50, 30, FreshKeys(), false, 0},
  };
  for (const Case& c : kCases) {
    for (std::uint64_t seed = 1; seed <= 40; ++seed) {
      Random random(seed);
      auto key = [&](size_t below) { return c.keys[random.Below(below)]; };
      std::string text;
      for (const char* header : {"[A]", "[B]", "[C]"}) {
        text += std::string(header) + random.Pick(kBreaks);
        for (int i = 0; i < c.lines; ++i)
          text += random.Pick(kPads) + key(c.in_text) + "=" +
                  random.Pick(kValues) + random.Pick(kBreaks);
      }
      static const std::vector<std::string> kHeaders = {"[A]", "[B]", "[C]"};
      std::vector<Record> records;
      for (int r = 0; r < 120; ++r) {
        std::string section =
            random.OneIn(3) ? key(c.keys.size()) : random.Pick(kHeaders);
        records.push_back({section, key(c.keys.size()), random.Pick(kValues)});
      }
      std::string label = std::string(c.label) + ", seed " + std::to_string(seed);
      KeyIndex index(text, kHashKey, c.fresh_keys);
      EXPECT_EQ(c.ordered, index.ordered_count() > 0) << label;
      EXPECT_EQ(c.rekeys, index.rekey_count()) << label;
      ExpectSameAsReference(text, records, label, c.fresh_keys);
      if (HasFailure()) return;
    }
  }
}

// Each line goes out with the line end its text's breaks chose: LF where
// LF breaks outnumber CR breaks (CR LF, a CR alone) or where there is no
// break and no byte-order mark before the text; CR LF otherwise.
TEST(IndexedLines, ReadsAndWritesLikeTheLineFile) {
  struct Case {
    const char* text;
    bool marked;
    std::int64_t count;
    const char* written;
  };
  const Case kCases[] = {
      {"", false, 0, ""},
      {"\r\n", false, 1, "\r\n"},
      {"\n", false, 1, "\n"},
      {"a\r\nb", false, 2, "a\r\nb\r\n"},
      {"a\r\nb\r\n", false, 2, "a\r\nb\r\n"},
      {"a\nb", false, 2, "a\nb\n"},
      {"a\nb\n", false, 2, "a\nb\n"},
      {"a\nb\rc\n", false, 3, "a\nb\nc\n"},
      {"a\n\rb", false, 3, "a\r\n\r\nb\r\n"},
      {"a\r\r\nb\n\n", false, 4, "a\r\n\r\nb\r\n\r\n"},
      {"a\nb\r\nc\nd", false, 4, "a\nb\nc\nd\n"},
      {"a\rb\rc\nd\n", false, 4, "a\r\nb\r\nc\r\nd\r\n"},
      {"a", false, 1, "a\n"},
      {"a", true, 1, "a\r\n"},
      {"a\nb", true, 2, "a\nb\n"},
  };
  for (const Case& c : kCases) {
    IndexedLines lines(std::string(c.text), kHashKey, FreshKeys(), c.marked);
    EXPECT_EQ(c.count, lines.Count()) << Shown(c.text);
    EXPECT_EQ(c.written, std::string_view(WrittenText(lines))) << Shown(c.text);
    EXPECT_EQ(std::string_view(c.written).ends_with("\r\n")
                  ? LineEnd::kCrLf
                  : LineEnd::kLf,
              lines.line_end())
        << Shown(c.text);
  }
  // The breaks after the first NUL are not counted.
  IndexedLines cut(std::string("ab\0cd\r\nx", 8), kHashKey, FreshKeys());
  EXPECT_EQ(1, cut.Count());
  EXPECT_EQ("ab\n", std::string_view(WrittenText(cut)));
}

// Changed and added lines take the line end too, and the breaks that are
// not it become it.
TEST(IndexedLines, ChangedLinesTakeTheLineEnd) {
  struct Case {
    const char* text;
    const char* written;
  };
  const Case kCases[] = {
      {"[A]\nk=1\nx=2\n", "[A]\nn=3\n# k=1\nk=2\nx=2\n"},
      {"[A]\nk=1\r\nx=2\ny=3", "[A]\nn=3\n# k=1\nk=2\nx=2\ny=3\n"},
      {"[A]\r\nk=1\r\nx=2", "[A]\r\nn=3\r\n# k=1\r\nk=2\r\nx=2\r\n"},
      {"[A]\rk=1\nx=2\r", "[A]\r\nn=3\r\n# k=1\r\nk=2\r\nx=2\r\n"},
  };
  for (const Case& c : kCases) {
    IndexedLines lines(std::string(c.text), kHashKey, FreshKeys());
    MemoryLog log;
    EXPECT_TRUE(SetKeyValue(lines, log, "[A]", "k", "2")) << Shown(c.text);
    EXPECT_TRUE(SetKeyValue(lines, log, "[A]", "n", "3")) << Shown(c.text);
    EXPECT_EQ(c.written, std::string_view(WrittenText(lines))) << Shown(c.text);
  }
}

TEST(IndexedLines, FindsLinesByKeyPartAtOrAfterAStart) {
  IndexedLines lines(std::string(
      "PortMax=5\r\n# Port=1\r\nName=Port\r\nPort = 7\r\n[A]\r\nPort=8\r\n"),
      kHashKey, FreshKeys());
  IndexedLines::Line third = lines.Find("Port");
  EXPECT_EQ("Port = 7", lines.Get(third));
  IndexedLines::Line header = lines.Find("[A]");
  EXPECT_EQ("Port=8", lines.Get(lines.FindFrom(header, "Port")));
  EXPECT_EQ(third, lines.FindFrom(third, "Port"));
  EXPECT_EQ(IndexedLines::kNoLine, lines.Find(" Port"));
  EXPECT_EQ(IndexedLines::kNoLine, lines.Find("port"));
  EXPECT_EQ(IndexedLines::kNoLine, lines.Find(""));

  IndexedLines::Line added = lines.InsertAfter(header, "Port=9");
  EXPECT_EQ(added, lines.FindFrom(header, "Port"));
  lines.CommentOut(added);
  EXPECT_EQ("# Port=9", lines.Get(added));
  EXPECT_EQ("Port=8", lines.Get(lines.FindFrom(header, "Port")));
  lines.CommentOut(third);
  EXPECT_EQ("# Port = 7", lines.Get(third));
  EXPECT_EQ("Port=8", lines.Get(lines.Find("Port")));
  EXPECT_EQ(
      "PortMax=5\r\n# Port=1\r\nName=Port\r\n# Port = 7\r\n[A]\r\n# Port=9\r\n"
      "Port=8\r\n",
      std::string_view(WrittenText(lines)));
}

// A whole run through its entry point on real files in `dir`: my.ini and
// werte.ini hold `target` and `change_list`, the run's date is 2024-05-17.
bool RunOnFiles(const testing_support::TempDir& dir, const std::string& target,
                const std::string& change_list, platform::Random& random,
                MemoryLog& log) {
  testing_support::WriteBytes(dir / "my.ini", target);
  testing_support::WriteBytes(dir / "werte.ini", change_list);
  RunSettings settings;
  settings.TargetPath = dir / "my.ini";
  settings.ChangeListPath = dir / "werte.ini";
  files::PosixFileSystem file_system;
  return RunChanges(settings, log, file_system,
                    platform::FixedClock({2024, 5, 17}), random)
      .completed;
}

// The whole run on real files, through its entry point: a target with every
// kind of line break and no break at its end, and a change list with every
// kind of record (changed, added, added under an added line, found under a
// later section, already set, missing anchor, no key, no TAB, empty line)
// and every kind of break.
TEST(RunChanges, AppliesEveryKindOfRecordOnMixedLineBreaks) {
  const std::string target =
      "[A]\r\nPort=1\nHost = a # web\r[B]\n\rx=1\r\n  Port=2\nName=Port";
  const std::string change_list =
      "[A]\tPort\t5\r\n"
      "[B]\tPort\t2\n"
      "[A]\tHost\tb\r\n"
      "\n"
      "[Z]\tPort\t1\n"
      "no tab\n"
      "[B]\t\t7\n"
      "[A]\tNew\t\r"
      "[A]\tNew\tv\n"
      "  New\tSub\tx  \r\n"
      "[B]\tx\t1\r"
      "[B]\tHost\tc\n\r"
      "[A]\tx\t2";
  testing_support::TempDir dir;
  MemoryLog log;
  platform::FixedRandom random(1);
  EXPECT_TRUE(RunOnFiles(dir, target, change_list, random, log));
  EXPECT_EQ(
      "Zeilen in my.ini = 8\n"
      "Zeilen in werte.ini = 14\n"
      "\n"
      "M: Port=5\n"
      "M: Host =b\n"
      "A: New\n"
      "A: Sub=x\n"
      "A: Host=c\n"
      "M: x=2\n"
      "-- Ende --\n",
      log.text());
  EXPECT_EQ(
      "[A]\r\nNew\r\nSub=x\r\n# Port=1\r\nPort=5\r\n# Host = a # web\r\n"
      "Host =b\r\n[B]\r\nHost=c\r\n\r\n# x=1\r\nx=2\r\n  Port=2\r\n"
      "Name=Port\r\n",
      testing_support::ReadBytes(dir / "my.ini"));
  EXPECT_EQ(target, testing_support::ReadBytes(dir / "my_2024-05-17.ini"));
  EXPECT_EQ(change_list, testing_support::ReadBytes(dir / "werte.ini"));
}

// The system's random source as a run sees it when it gives the run's first
// key, kHashKey, and no bytes after that.
class OneKeyRandom : public platform::Random {
 public:
  void Fill(void* bytes, std::size_t size) override {
    if (draws++ > 0) throw platform::Exception("no more random bytes");
    ASSERT_EQ(sizeof kHashKey, size);
    std::memcpy(bytes, &kHashKey, size);
  }
  int draws = 0;
};

// Key parts that collide under the run's first key make the index ask for
// another one; when none can be had, the run goes on without it.
TEST(RunChanges, CompletesWhenNoLaterKeyCanBeDrawn) {
  std::string target = "[A]\r\n";
  std::string change_list;
  std::string expected = "[A]\r\n";
  for (const std::string& key : CollidingKeys(160)) {
    target += key + "=1\r\n";
    change_list += "[A]\t" + key + "\t2\r\n";
    expected += "# " + key + "=1\r\n" + key + "=2\r\n";
  }
  testing_support::TempDir dir;
  MemoryLog log;
  OneKeyRandom random;
  EXPECT_TRUE(RunOnFiles(dir, target, change_list, random, log));
  EXPECT_LE(2, random.draws);
  EXPECT_EQ(expected, testing_support::ReadBytes(dir / "my.ini"));
}

}  // namespace
}  // namespace engine
