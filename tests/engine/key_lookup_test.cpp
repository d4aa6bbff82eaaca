/*
 * Checks, with tables of inputs and expected results, how a line is cut down to its key part and
 * how a search gives the index of the first line, from a start onward, whose key part equals a key
 * exactly, case included.
 */
#include "engine/key_lookup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace engine {
namespace {

WorkingLines Lines(std::vector<std::string> lines) {
  return WorkingLines(std::move(lines));
}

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

TEST(FindKeyLine, FindsFirstLineWhoseKeyPartMatches) {
  struct Case {
    std::vector<std::string> lines;
    LineIndex start;
    const char* key;
    LineIndex expected;
  };
  // The start line itself counts: "[A]" from 2 is found at 2, while start 3, one past the last
  // line, gives -1. An empty key gives -1 although empty lines have empty key parts. Headers do
  // not bound the search, so "Port" from 0 is found below "[B]".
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
}  // namespace engine
