/*
 * Checks how the "&" marks of a caption become shown text and underlined ranges: a single mark
 * vanishes and underlines the character after it, a doubled one becomes a plain "&", and one at
 * the very end just disappears.
 */
#include "widgets/fltk/shortcut_text.h"

#include <gtest/gtest.h>

namespace widgets {
namespace {

TEST(ParseShortcutText, HidesMarksAndUnderlinesTheMarkedCharacter) {
  struct Case {
    const char* caption;
    const char* shown;
    std::vector<std::string> underlined;
  };
  const Case kCases[] = {
      {"/conf/my.ini", "/conf/my.ini", {}},
      {"/conf/a&b.ini", "/conf/ab.ini", {"b"}},
      {"/conf/a&&b.ini", "/conf/a&b.ini", {}},
      {"/conf/a&&&b.ini", "/conf/a&b.ini", {"b"}},
      {"&a&b", "ab", {"a", "b"}},
      {"end&", "end", {}},
      {"&", "", {}},
      {"&&", "&", {}},
      {"x&\xE4y", "x\xC3\xA4y", {"\xC3\xA4"}},      // Windows-1252
      {"x&\xC3\xA4y", "x\xC3\xA4y", {"\xC3\xA4"}},  // UTF-8
      {"\xC3&\xA4", "\xC3\x83\xC2\xA4", {"\xC2\xA4"}},
  };
  for (const Case& c : kCases) {
    ShortcutText text = ParseShortcutText(c.caption);
    EXPECT_EQ(c.shown, text.shown) << c.caption;
    std::vector<std::string> underlined;
    // Ranges count bytes of the UTF-8 text, end excluded: in "xäy" the "ä" is the range from 1 to
    // 3.
    for (const ShortcutText::Range& range : text.underlined)
      underlined.push_back(
          text.shown.substr(range.begin, range.end - range.begin));
    EXPECT_EQ(c.underlined, underlined) << c.caption;
  }
}

}  // namespace
}  // namespace widgets
