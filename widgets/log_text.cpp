/*
 * Edits, selects and scrolls a log held as one buffer with a table of line starts. Rows are not
 * stored: each walk over them asks the view again, so a changed width takes effect at the next
 * call. MoveCaret does not scroll; it sets follow_, and the next call of top() brings the caret
 * into view. Every edit has to change text_ and starts_ together, since all offsets are found
 * through both.
 */
#include "widgets/log_text.h"

#include "platform/display_text.h"
#include "widgets/characters.h"
#include "widgets/log_lines.h"

namespace widgets {

std::string_view LogText::Line(size_t line) const {
  size_t end = line + 1 < starts_.size() ? starts_[line + 1] - 1 : text_.size();
  return std::string_view(text_).substr(starts_[line], end - starts_[line]);
}

void LogText::AppendLine(std::string_view line) {
  // A last line with text in it is closed first; an empty one is used as it is. Appending "x\r\ny"
  // to "ab" gives "ab\nx\ny\n" with starts 0, 3, 5 and 7, the last being the new empty line where
  // the caret goes.
  if (text_.size() > starts_.back()) {
    text_ += '\n';
    starts_.push_back(text_.size());
  }
  ForEachLogLine(line, [this](std::string_view part) {
    // Most log lines are plain ASCII without CR or LF, which need no
    // conversion.
    bool plain = true;
    for (char c : part)
      plain &= static_cast<unsigned char>(c) < 0x80 && c != '\r' && c != '\n';
    if (plain)
      text_.append(part);
    else
      platform::AppendDisplayLine(part, text_);
    text_ += '\n';
    starts_.push_back(text_.size());
  });
  caret_ = anchor_ = End();
  goal_x_ = -1;
  follow_ = true;
  view_.Changed();
}

void LogText::Clear() {
  text_.clear();
  starts_.assign(1, 0);
  caret_ = anchor_ = top_ = {0, 0};
  goal_x_ = -1;
  follow_ = false;
  view_.Changed();
}

std::string LogText::Text() const {
  std::string text = text_;
  // An empty last line adds nothing, so an empty log gives an empty string.
  if (text.size() > starts_.back()) text += '\n';
  return text;
}

std::string LogText::Selected() const {
  size_t begin = At(SelectionStart()), end = At(SelectionEnd());
  return text_.substr(begin, end - begin);
}

// An offset where two rows meet belongs to the later one: with rows at 0 and 10, offset 9 gives 0
// and offset 10 gives 10. The first row starts at 0, so there is always an element to step back
// to.
LogText::Position LogText::RowStart(Position p) const {
  std::vector<size_t> rows = view_.Rows(Line(p.line));
  return {p.line, *(std::upper_bound(rows.begin(), rows.end(), p.offset) - 1)};
}

size_t LogText::RowEnd(Position row_start) const {
  std::vector<size_t> rows = view_.Rows(Line(row_start.line));
  auto next = std::upper_bound(rows.begin(), rows.end(), row_start.offset);
  return next == rows.end() ? Line(row_start.line).size() : *next;
}

// Returns false on the last row of the text and leaves `row_start` as it was, which lets callers
// use it as a loop condition.
bool LogText::NextRow(Position& row_start) const {
  std::vector<size_t> rows = view_.Rows(Line(row_start.line));
  auto next = std::upper_bound(rows.begin(), rows.end(), row_start.offset);
  if (next != rows.end()) {
    row_start.offset = *next;
    return true;
  }
  if (row_start.line + 1 == LineCount()) return false;
  row_start = {row_start.line + 1, 0};
  return true;
}

bool LogText::PreviousRow(Position& row_start) const {
  if (row_start.offset > 0) {
    std::vector<size_t> rows = view_.Rows(Line(row_start.line));
    // The offset is above 0 here and the first row starts at 0, so `at` is never the first
    // element.
    auto at = std::lower_bound(rows.begin(), rows.end(), row_start.offset);
    row_start.offset = *(at - 1);
    return true;
  }
  if (row_start.line == 0) return false;
  row_start = {row_start.line - 1, view_.Rows(Line(row_start.line - 1)).back()};
  return true;
}

LogText::Position LogText::top() const {
  if (follow_) {
    // Cleared before the call because FollowCaret calls top() itself; the other order would
    // recurse without end.
    follow_ = false;
    FollowCaret();
  }
  // Deletions and a new width can leave top_ past the text or inside a row, so it is clamped and
  // then moved back to a row start.
  if (top_.line >= LineCount()) top_ = {LineCount() - 1, 0};
  top_.offset = std::min(top_.offset, Line(top_.line).size());
  top_ = RowStart(top_);
  return top_;
}

LogText::Position LogText::LowestTop() const {
  Position row = RowStart(End());
  for (int n = 1; n < view_.VisibleRows() && PreviousRow(row); ++n) {
  }
  return row;
}

void LogText::FollowCaret() const {
  Position caret_row = RowStart(caret_);
  Position row = top();
  if (caret_row < row) {
    top_ = caret_row;
    return;
  }
  int visible = view_.VisibleRows();
  // Counts rows from the top down to the caret, giving up after one view. With 3 rows visible, a
  // caret 2 rows down is in view; one 3 rows down is not, and the top moves to 2 rows above it.
  int below = 0;
  while (row < caret_row && below < visible && NextRow(row)) ++below;
  if (below < visible) return;
  // Below the view: the caret's row becomes the last one in view.
  row = caret_row;
  for (int n = 1; n < visible && PreviousRow(row); ++n) {
  }
  top_ = row;
}

void LogText::Scroll(int rows) {
  // Calling top() first settles a pending follow, which would otherwise undo this scroll at the
  // next drawing.
  Position row = top();
  for (int n = rows; n < 0 && PreviousRow(row); ++n) {
  }
  Position lowest = LowestTop();
  for (int n = rows; n > 0 && row < lowest && NextRow(row); --n) {
  }
  top_ = row;
  view_.Changed();
}

size_t LogText::OffsetAtX(Position row_start, int x) const {
  std::string_view text = Line(row_start.line);
  size_t end = RowEnd(row_start);
  size_t at =
      row_start.offset +
      view_.OffsetAt(text.substr(row_start.offset, end - row_start.offset), x);
  if (at < end) return at;
  // The end of a wrapped row is the start of the next one: stay before it.
  if (end < text.size() && end > row_start.offset)
    return PreviousCharacter(text, end);
  return end;
}

// A row of 0 or less means the top row.
LogText::Position LogText::PositionAt(int row, int x) const {
  Position row_start = top();
  for (int n = row; n > 0 && NextRow(row_start); --n) {
  }
  return {row_start.line, OffsetAtX(row_start, x)};
}

int LogText::CaretX() const {
  Position row = RowStart(caret_);
  return view_.Width(
      Line(caret_.line).substr(row.offset, caret_.offset - row.offset));
}

// Stepping over a line break counts as one move. At the start of the text the position comes back
// unchanged, so DeleteBackward then erases an empty range.
LogText::Position LogText::Left(Position p) const {
  if (p.offset > 0) return {p.line, PreviousCharacter(Line(p.line), p.offset)};
  if (p.line == 0) return p;
  return {p.line - 1, Line(p.line - 1).size()};
}

LogText::Position LogText::Right(Position p) const {
  std::string_view line = Line(p.line);
  if (p.offset < line.size())
    return {p.line, p.offset + CharacterLength(line, p.offset)};
  if (p.line + 1 == LineCount()) return p;
  return {p.line + 1, 0};
}

void LogText::MoveCaret(Position to, bool select) {
  caret_ = to;
  if (!select) anchor_ = to;
  goal_x_ = -1;
  follow_ = true;
  view_.Changed();
}

void LogText::MoveVertically(int rows, bool select) {
  int goal = goal_x_ >= 0 ? goal_x_ : CaretX();
  Position row = RowStart(caret_);
  for (; rows < 0 && PreviousRow(row); ++rows) {
  }
  for (; rows > 0 && NextRow(row); --rows) {
  }
  MoveCaret({row.line, OffsetAtX(row, goal)}, select);
  // MoveCaret has just reset the goal, so it is put back: a caret at x 80 that passes a row 30
  // pixels wide returns to 80 on the next long one.
  goal_x_ = goal;
}

void LogText::MoveLeft(bool select) {
  MoveCaret(!select && HasSelection() ? SelectionStart() : Left(caret_),
            select);
}

void LogText::MoveRight(bool select) {
  MoveCaret(!select && HasSelection() ? SelectionEnd() : Right(caret_), select);
}

void LogText::MovePageUp(bool select) {
  // At least one row, so that paging still moves in a view with a single row.
  MoveVertically(-std::max(1, view_.VisibleRows() - 1), select);
}

void LogText::MovePageDown(bool select) {
  MoveVertically(std::max(1, view_.VisibleRows() - 1), select);
}

void LogText::MoveToRowStart(bool select) {
  MoveCaret(RowStart(caret_), select);
}

void LogText::MoveToRowEnd(bool select) {
  Position row = RowStart(caret_);
  size_t end = RowEnd(row);
  // The end offset of a wrapped row already counts as the next row, so the caret stops one
  // character earlier.
  if (end < Line(row.line).size()) end = PreviousCharacter(Line(row.line), end);
  MoveCaret({row.line, end}, select);
}

// Sets both ends directly, as MoveCaret would make the view follow the caret to the end.
void LogText::SelectAll() {
  anchor_ = {0, 0};
  caret_ = End();
  view_.Changed();
}

void LogText::Insert(std::string_view bytes) {
  DeleteSelection();
  // Pasted bytes that are not UTF-8 are Windows-1252 letters, one
  // character each, as in every line the box shows.
  std::string text = platform::DisplayText(bytes);
  // Every line break typed or pasted (CR LF, CR or LF) becomes "\n".
  std::string inserted;
  inserted.reserve(text.size());
  std::vector<size_t> breaks;  // offsets in `inserted` after each "\n"
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\n' && text[i] != '\r') {
      inserted += text[i];
      continue;
    }
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    inserted += '\n';
    breaks.push_back(inserted.size());
  }
  size_t at = At(caret_);
  text_.insert(at, inserted);
  // Old starts shift before the new ones go in, or the new ones would be shifted as well.
  for (size_t line = caret_.line + 1; line < starts_.size(); ++line)
    starts_[line] += inserted.size();
  for (size_t& offset : breaks) offset += at;
  starts_.insert(starts_.begin() + static_cast<std::ptrdiff_t>(caret_.line + 1),
                 breaks.begin(), breaks.end());
  size_t line = caret_.line + breaks.size();
  MoveCaret({line, at + inserted.size() - starts_[line]}, false);
}

// `from` must not lie after `to`. The starts of the lines after `from` up to `to` go, since their
// breaks are erased: deleting bytes 1 to 4 of "ab\ncd\nef" leaves "ad\nef", and starts 0, 3, 6
// become 0, 3.
void LogText::DeleteRange(Position from, Position to) {
  size_t begin = At(from), end = At(to);
  text_.erase(begin, end - begin);
  starts_.erase(starts_.begin() + static_cast<std::ptrdiff_t>(from.line + 1),
                starts_.begin() + static_cast<std::ptrdiff_t>(to.line + 1));
  for (size_t line = from.line + 1; line < starts_.size(); ++line)
    starts_[line] -= end - begin;
  MoveCaret(from, false);
}

bool LogText::DeleteSelection() {
  if (!HasSelection()) return false;
  DeleteRange(SelectionStart(), SelectionEnd());
  return true;
}

void LogText::DeleteBackward() {
  if (!DeleteSelection()) DeleteRange(Left(caret_), caret_);
}

void LogText::DeleteForward() {
  if (!DeleteSelection()) DeleteRange(caret_, Right(caret_));
}

}  // namespace widgets
