#include "engine/key_part.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace engine
