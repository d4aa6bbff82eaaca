#include "engine/change_list.h"

#include <gtest/gtest.h>

namespace engine {
namespace {

TEST(ParseChangeLine, SplitsAtFirstTwoTabsAfterTrimming) {
  struct Case {
    const char* line;
    const char* section;
    const char* key;
    const char* value;
  };
  static const Case kCases[] = {
      {"[Net]\tPort\t80", "[Net]", "Port", "80"},
      {"[Net]\tPort", "[Net]", "Port", ""},
      {"[Net]\tPort\t", "[Net]", "Port", ""},
      {"[Net]", "", "[Net]", ""},
      {"", "", "", ""},
      {" \t \r", "", "", ""},
      {"[Net]\t\t80", "[Net]", "", "80"},
      {"\tPort\t80", "Port", "80", ""},
      {"[Net] \tPort\t80", "[Net] ", "Port", "80"},
      {"[Net]\tPort \t 80", "[Net]", "Port ", " 80"},
      {"[Net]\tPort\ta\tb", "[Net]", "Port", "a\tb"},
      {"  [Net]\tUrl\ta=b#c  ", "[Net]", "Url", "a=b#c"},
  };
  for (const Case& c : kCases) {
    ChangeRecord fields = ParseChangeLine(c.line);
    EXPECT_EQ(c.section, fields.Section) << '\'' << c.line << '\'';
    EXPECT_EQ(c.key, fields.Key) << '\'' << c.line << '\'';
    EXPECT_EQ(c.value, fields.Value) << '\'' << c.line << '\'';
  }
}

}  // namespace
}  // namespace engine
