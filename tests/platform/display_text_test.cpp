/*
 * Checks how raw bytes become UTF-8 for display, with one table of labelled cases for each of two
 * functions. DisplayText returns a converted text and keeps its control characters.
 * AppendDisplayLine adds to a string the caller already has and writes CR and LF as visible
 * escapes, so that the result stays on one line.
 */
#include "platform/display_text.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(DisplayText, KeepsUtf8AndReadsOtherBytesAsWindows1252) {
  struct Case {
    const char* label;
    std::string bytes;
    std::string expected;
  };
  // Bytes that form no valid UTF-8 are converted one by one: the surrogate ED A0 80 gives U+00ED,
  // U+00A0 and, for 80, the euro sign. The NUL case passes its length, since a plain literal would
  // end at the NUL.
  const Case kCases[] = {
      {"ascii", "Port=80\t#", "Port=80\t#"},
      {"own German text", "ge\xF6" "ffnet \xC4nderungen", "ge\xC3\xB6" "ffnet \xC3\x84nderungen"},
      {"valid UTF-8 kept", "\xC3\xA4 \xE2\x82\xAC \xF0\x9F\x98\x80", "\xC3\xA4 \xE2\x82\xAC \xF0\x9F\x98\x80"},
      {"euro sign and quotes", "\x80\x93\x94", "\xE2\x82\xAC\xE2\x80\x9C\xE2\x80\x9D"},
      {"undefined bytes", "\x81\x8D\x8F\x90\x9D", "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D"},
      {"overlong form", "\xC0\xAF", "\xC3\x80\xC2\xAF"},
      {"surrogate", "\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xE2\x82\xAC"},
      {"above U+10FFFF", "\xF4\x90\x80\x80", "\xC3\xB4\xC2\x90\xE2\x82\xAC\xE2\x82\xAC"},
      {"cut sequence at the end", "a\xC3", "a\xC3\x83"},
      {"NUL and controls kept", std::string("a\0b\x1f", 4), std::string("a\0b\x1f", 4)},
  };
  for (const Case& c : kCases) EXPECT_EQ(c.expected, DisplayText(c.bytes)) << c.label;
}

TEST(DisplayText, ALineShowsCrAndLfAsEscapes) {
  struct Case {
    const char* label;
    std::string bytes;
    std::string expected;
  };
  const Case kCases[] = {
      {"plain", "/conf/my.ini", "/conf/my.ini"},
      {"CR and LF", "/a\rb\nc", "/a\\rb\\nc"},
      {"CR LF", "x\r\ny", "x\\r\\ny"},
      {"at both ends", "\nx\r", "\\nx\\r"},
      {"with Windows-1252", "\xE4\r\x80", "\xC3\xA4\\r\xE2\x82\xAC"},
      {"other controls kept", "\t\x1B", "\t\x1B"},
  };
  for (const Case& c : kCases) {
    // Starting from "<" shows that the function appends: one that overwrote the string would lose
    // it.
    std::string out = "<";
    AppendDisplayLine(c.bytes, out);
    EXPECT_EQ("<" + c.expected, out) << c.label;
  }
}

}  // namespace
}  // namespace platform
