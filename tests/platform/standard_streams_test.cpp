#include "platform/standard_streams.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(StreamLine, ShowsEveryControlCharacterButTabEscaped) {
  struct Case {
    const char* label;
    std::string bytes;
    std::string expected;
  };
  const Case kCases[] = {
      {"plain", "M: Port=80\t# x", "M: Port=80\t# x"},
      {"CR and LF", "/a\rb\nc\r\n", "/a\\rb\\nc\\r\\n"},
      {"C0", std::string("\0\x01\x07\x1B[2J\x1F", 8),
       "\\x00\\x01\\x07\\x1b[2J\\x1f"},
      {"DEL", "a\x7F", "a\\x7f"},
      {"C1 in UTF-8",
       "\xC2\x80\xC2\x9B"
       "1m\xC2\x9F",
       "\\x80\\x9b"
       "1m\\x9f"},
      {"Windows-1252 bytes left undefined", "\x81\x8D\x8F\x90\x9D",
       "\\x81\\x8d\\x8f\\x90\\x9d"},
      {"printable Windows-1252", "\x9B\x80\xE4",
       "\xE2\x80\xBA\xE2\x82\xAC\xC3\xA4"},
      {"UTF-8 just above C1", "\xC2\xA0\xC3\x80", "\xC2\xA0\xC3\x80"},
      {"lone lead byte before a C1 byte", "\xC2\x9B\xC2", "\\x9b\xC3\x82"},
      {"backslash kept", "a\\x1b", "a\\x1b"},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(c.expected, StreamLine(c.bytes)) << c.label;
    std::string out = "<\x1B";
    AppendStreamLine(c.bytes, out);
    EXPECT_EQ("<\x1B" + c.expected, out) << c.label << " appended";
  }
}

TEST(ReasonLine, ShowsPathAndReasonAsStreamLines) {
  EXPECT_EQ("zeilomat: /a\\x1bb\\n/my.ini: Permission denied",
            ReasonLine("/a\x1B"
                       "b\n/my.ini",
                       "Permission denied"));
  EXPECT_EQ("zeilomat: kein Pfad \\x9b", ReasonLine("", "kein Pfad \xC2\x9B"));
}

}  // namespace
}  // namespace platform
