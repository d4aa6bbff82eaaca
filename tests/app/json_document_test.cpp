#include "app/json_document.h"

#include <gtest/gtest.h>

#include <string>

namespace app {
namespace {

TEST(ByteStringLiteral, KeepsUtf8AndWritesEveryOtherByteAsALoneSurrogate) {
  struct Case {
    std::string bytes;
    std::string literal;
  };
  const Case kCases[] = {
      {"", "\"\""},
      {"Port=80", "\"Port=80\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {std::string("a\0b\tc\r\n\x1b\x7f", 9),
       "\"a\\u0000b\\tc\\r\\n\\u001b\x7f\""},
      {"K\xC3\xA4se \xE2\x82\xAC \xF0\x9F\x98\x80",
       "\"K\xC3\xA4se \xE2\x82\xAC \xF0\x9F\x98\x80\""},
      {"K\xE4se", "\"K\\udce4se\""},
      {"\xC0\x80", "\"\\udcc0\\udc80\""},             // overlong
      {"\xED\xA0\x80", "\"\\udced\\udca0\\udc80\""},  // a surrogate
      {"\xF4\x90\x80\x80",
       "\"\\udcf4\\udc90\\udc80\\udc80\""},  // past U+10FFFF
      {"\xE2\x82", "\"\\udce2\\udc82\""},    // cut short
      {"\xFF\xC3\xA4", "\"\\udcff\xC3\xA4\""},
  };
  for (const Case& c : kCases)
    EXPECT_EQ(c.literal, ByteStringLiteral(c.bytes)) << c.literal;
}

// Byte strings stand where they were put, among the library's own values.
TEST(JsonDocument, PutsEachByteStringInItsPlace) {
  JsonDocument document;
  JsonDocument::Json value = {{"a", document.Bytes("x\xFF")},
                              {"b", "\xC3\xA4"},
                              {"c", {document.Bytes(""), 1, nullptr}}};
  EXPECT_EQ("{\"a\":\"x\\udcff\",\"b\":\"\xC3\xA4\",\"c\":[\"\",1,null]}",
            document.Text(value));
}

}  // namespace
}  // namespace app
