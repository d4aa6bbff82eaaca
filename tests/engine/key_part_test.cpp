/*
 * Checks the cutting of key parts in two steps. A table pins KeyPartOf on single lines; then whole
 * texts go through CutApart, which splits off each line and calls KeyPartOf on it, and through
 * CutTogether, which takes line and key part from one reading. Both must give equal lists, so
 * KeyPartOf is the measure for the combined reading.
 */
#include "engine/key_part.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/line_breaks.h"

namespace engine {
namespace {

TEST(KeyPartOf, CutsAtCommentThenAtEquals) {
  struct Case {
    const char* line;
    const char* expected;
  };
  static const Case kCases[] = {
      {"  Port = 8080   # web", "Port"},
      {"[Net]", "[Net]"},
      {"[Net]  # main", "[Net]"},
      {"# Port=1", ""},
      {"Port", "Port"},
      {"a#b=c", "a"},
      {"=x", ""},
      {"Path=D:\\x=y", "Path"},
      {";Port=1", ";Port"},
      {"\t Key \t= v", "Key"},
      {"Key # note = 2", "Key"},
      {"", ""},
      {"\x01\x1f", ""},
      {"K\xe4y=1", "K\xe4y"},
  };
  for (const Case& c : kCases)
    EXPECT_EQ(c.expected, KeyPartOf(c.line)) << '\'' << c.line << '\'';
}

// Each line with its key part, as the index cuts them in one reading.
std::vector<std::pair<std::string, std::string>> CutTogether(
    std::string_view text) {
  std::vector<std::pair<std::string, std::string>> lines;
  ForEachLineAndKeyPart(text, [&](std::string_view line, std::string_view key) {
    lines.emplace_back(line, key);
  });
  return lines;
}

// The same, cut line by line and then by KeyPartOf.
std::vector<std::pair<std::string, std::string>> CutApart(
    std::string_view text) {
  std::vector<std::pair<std::string, std::string>> lines;
  ForEachLine(text, [&](std::string_view line) {
    lines.emplace_back(line, KeyPartOf(line));
  });
  return lines;
}

TEST(KeyPartOf, CutInOneReadingAsLineByLine) {
  using namespace std::literals;
  // The sv suffix gives each view the full length of its literal, so the bytes behind the NUL in
  // the last text reach both readers; a conversion from a plain C string would end before them.
  static const std::string_view kTexts[] = {
      ""sv,
      "\r\n"sv,
      "a=1\r\n[Net]\r\n  Port = 80 # web\r\n"sv,
      "a=1\nb=2\rc=3\r\n\n\rlast"sv,
      "   \r\n\t\r\n#\r\n=\r\n # = \r\n"sv,
      "averyveryverylongkeypartbeyondeightbytes   =x\r\nk#=\n"sv,
      "key\t\t\t\t\t\t\t\t\t\t\t\t\r\n     \x01\x02key\x03\x04=\n"sv,
      "blanks at the end      "sv,
      "before a NUL=1\nk=2\0hidden=3\n"sv,
  };
  for (std::string_view text : kTexts)
    EXPECT_EQ(CutApart(text), CutTogether(text)) << '\'' << text << '\'';
  // Random texts of the bytes that matter, across the eight-byte steps.
  std::mt19937 random(7);
  // The blank stands here three times among 14 bytes, which makes runs of blanks around and inside
  // keys more frequent.
  const std::string kBytes = "ab =#\t\r\n\x01 [] k";
  for (int round = 0; round < 2000; ++round) {
    // Lengths run from 0 to 39, so a text spans up to four whole eight-byte steps and a rest of
    // seven.
    std::string text(random() % 40, ' ');
    for (char& c : text) c = kBytes[random() % kBytes.size()];
    EXPECT_EQ(CutApart(text), CutTogether(text)) << '\'' << text << '\'';
  }
}

}  // namespace
}  // namespace engine
