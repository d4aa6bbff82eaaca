// Text rows: word wrap for one line of display text (UTF-8) in the current
// FLTK font. A row breaks after the last blank that still fits; a word
// wider than the row is broken between characters; blanks at the end of a
// row may run past its edge, as they do in edit boxes. Only the lines that
// are drawn are ever wrapped, so the cost follows the window, not the text.

#ifndef PLATFORM_FLTK_TEXT_ROWS_H_
#define PLATFORM_FLTK_TEXT_ROWS_H_

#include <cstddef>
#include <string_view>
#include <vector>

namespace platform {

// The byte offsets at which the rows of `line` start; the first is 0, and
// there is always at least one row.
std::vector<size_t> WrapRows(std::string_view line, int width);

// The length in bytes of the UTF-8 character that starts at `line[at]`
// (1 for a byte that starts none), never past the end.
size_t CharacterLength(std::string_view line, size_t at);

// The offset of the character start before `at` (0 stays 0).
size_t PreviousCharacter(std::string_view line, size_t at);

// Width in pixels of `text` in the current font.
int TextWidth(std::string_view text);

}  // namespace platform

#endif  // PLATFORM_FLTK_TEXT_ROWS_H_
