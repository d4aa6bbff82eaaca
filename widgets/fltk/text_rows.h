// Text rows: word wrap for one line of display text (UTF-8) in the current
// FLTK font. A row breaks after the last blank or TAB that still fits; a
// word wider than the row is broken between characters; blanks at the end
// of a row may run past its edge, as they do in edit boxes. A TAB advances
// to the next tab stop of its row, one every eight average character
// widths of the font. Only the lines that are drawn are ever wrapped, so
// the cost follows the window, not the text.

#ifndef WIDGETS_FLTK_TEXT_ROWS_H_
#define WIDGETS_FLTK_TEXT_ROWS_H_

#include <cstddef>
#include <string_view>
#include <vector>

namespace widgets {

// The byte offsets at which the rows of `line` start; the first is 0, and
// there is always at least one row.
std::vector<size_t> WrapRows(std::string_view line, int width);

// Where the baseline lies in a row of text (kTextHeight high), from the
// row's top, in the current font: as low as its descenders allow.
int RowBaseline();

// Width in pixels of `text` in the current font, TABs not expanded.
int TextWidth(std::string_view text);

// The distance between tab stops in the current font.
int TabStopWidth();

// Width in pixels of `row`, laid out from the start of a row: TABs reach
// to the next tab stop.
int RowWidth(std::string_view row);

// Draws the bytes [from, to) of `row` where they lie when the whole row
// is laid out from `left`; TABs draw nothing.
void DrawRow(std::string_view row, size_t from, size_t to, int left,
             int baseline);

}  // namespace widgets

#endif  // WIDGETS_FLTK_TEXT_ROWS_H_
