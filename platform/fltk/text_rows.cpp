/*
 * Wraps a line by adding up character widths in FLTK's current font, so the caller must have set
 * the same font it draws with. Offsets are bytes and stay on character starts when the text is
 * valid UTF-8.
 */
#include "platform/fltk/text_rows.h"

#include <FL/fl_draw.H>

#include <algorithm>

namespace platform {

size_t CharacterLength(std::string_view line, size_t at) {
  unsigned char lead = static_cast<unsigned char>(line[at]);
  size_t length = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  return std::min(length, line.size() - at);
}

size_t PreviousCharacter(std::string_view line, size_t at) {
  if (at == 0) return 0;
  --at;
  while (at > 0 && (static_cast<unsigned char>(line[at]) & 0xC0) == 0x80) --at;
  return at;
}

int TextWidth(std::string_view text) {
  if (text.empty()) return 0;
  return static_cast<int>(fl_width(text.data(), static_cast<int>(text.size())) +
                          0.5);
}

std::vector<size_t> WrapRows(std::string_view line, int width) {
  std::vector<size_t> starts{0};
  size_t row = 0;          // start of the row being filled
  size_t after_blank = 0;  // where the row may break: after its last blank
  double x = 0;
  size_t i = 0;
  while (i < line.size()) {
    size_t length = CharacterLength(line, i);
    double w = fl_width(line.data() + i, static_cast<int>(length));
    if (line[i] == ' ') {
      x += w;
      i += length;
      after_blank = i;
      continue;
    }
    // `i > row` gives each row at least one character, so even a width of 0 cannot stall the loop.
    if (x + w > width && i > row) {
      row = after_blank > row ? after_blank : i;
      starts.push_back(row);
      after_blank = row;
      // The part of the word already passed moves to the new row and is measured again. With
      // characters 10 wide and a width of 50, "ab cdefg" overflows at "e": the row starts at 3, x
      // becomes 20 for "cd", and "e" is tried again.
      x = i > row ? fl_width(line.data() + row, static_cast<int>(i - row)) : 0;
      continue;
    }
    x += w;
    i += length;
  }
  return starts;
}

}  // namespace platform
