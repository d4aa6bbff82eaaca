/*
 * Checks a forward scan over a list of lines: from a start index it must return the index of the
 * first line whose key part equals the key, or -1 when there is none.
 */
#include "tests/support/reference/key_lookup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace engine::reference {
namespace {

WorkingLines Lines(std::vector<std::string> lines) {
  return WorkingLines(std::move(lines));
}

TEST(FindKeyLine, FindsFirstLineWhoseKeyPartMatches) {
  struct Case {
    std::vector<std::string> lines;
    LineIndex start;
    const char* key;
    LineIndex expected;
  };
  const Case kCases[] = {
      {{"PortMax=5", "# Port=1", "Name=Port", "Port = 7"}, 0, "Port", 3},
      {{"port=1"}, 0, "Port", -1},
      {{" Port=1"}, 0, " Port", -1},
      {{"[A]", "x=1", "[A]"}, 1, "[A]", 2},
      {{"[A]", "x=1", "[A]"}, 2, "[A]", 2},
      {{"[A]", "x=1", "[A]"}, 3, "[A]", -1},
      {{"[A]", "x=1", "[A]"}, 0, "[A]", 0},
      {{"", "", "x"}, 0, "", -1},
      {{}, 0, "Port", -1},
      {{"[A]", "[B]", "Port=1"}, 0, "Port", 2},
      {{"Port=1", "[Net]"}, 1, "Port", -1},
  };
  for (const Case& c : kCases)
    EXPECT_EQ(c.expected, FindKeyLine(Lines(c.lines), c.start, c.key))
        << c.key << " from " << c.start;
}

}  // namespace
}  // namespace engine::reference
