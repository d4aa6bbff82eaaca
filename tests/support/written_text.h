// The bytes the target's lines give when written (IndexedLines::WriteTo,
// OnePassLines::WriteTo), as one text, so that a test compares them whole.

#ifndef TESTS_SUPPORT_WRITTEN_TEXT_H_
#define TESTS_SUPPORT_WRITTEN_TEXT_H_

#include <string>
#include <string_view>

namespace testing_support {

template <typename Lines>
std::string WrittenText(const Lines& lines) {
  struct Collected {
    std::string& text;
    void Append(std::string_view piece) { text += piece; }
  };
  std::string text;
  Collected sink{text};
  lines.WriteTo(sink);
  return text;
}

}  // namespace testing_support

#endif  // TESTS_SUPPORT_WRITTEN_TEXT_H_
