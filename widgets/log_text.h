// LogText: the text of the window's log box, without any drawing. Lines
// appended by the program go below the last line, each on a line of its
// own, and leave the caret at the end; the user may type, move the caret
// by characters, rows and pages, select, delete and paste. Lines wrap into
// rows as the view lays them out; the view scrolls no further down than
// the keys do (the last row at the bottom), and follows the caret.
//
// The text is kept as display text (UTF-8) in one buffer with the start of
// every line beside it. Appending costs only the copy of the line: rows
// are wrapped only when asked for, by the view, and only the rows in view,
// so a log of any length stays cheap to grow.

#ifndef WIDGETS_LOG_TEXT_H_
#define WIDGETS_LOG_TEXT_H_

#include <algorithm>
#include <compare>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace widgets {

// What the text needs of the view that shows it: how the rows of a line
// are laid out, how many fit, and a call whenever the text, the caret,
// the selection or the scrolling changed.
class LogView {
 public:
  virtual ~LogView() = default;
  // The byte offsets at which the rows of `line` start; the first is 0,
  // and there is always at least one row.
  virtual std::vector<size_t> Rows(std::string_view line) const = 0;
  // The width in pixels of `row`, laid out from the start of a row.
  virtual int Width(std::string_view row) const = 0;
  // The offset of the first character of `row` whose middle lies right of
  // `x` (pixels from the row's start), or the row's size.
  virtual size_t OffsetAt(std::string_view row, int x) const = 0;
  // The rows that fit the view completely, at least 1.
  virtual int VisibleRows() const = 0;
  virtual void Changed() = 0;
};

class LogText {
 public:
  explicit LogText(LogView& view) : view_(view) {}

  struct Position {
    size_t line;
    size_t offset;  // in bytes, at a character start
    auto operator<=>(const Position&) const = default;
  };

  // `line` holds the program's bytes; CR LF inside it starts a further line,
  // and a lone CR or LF shows as "\r" or "\n" (platform::AppendDisplayLine).
  void AppendLine(std::string_view line);
  void Clear();
  // The content as display text, every line followed by "\n".
  std::string Text() const;

  size_t LineCount() const { return starts_.size(); }
  std::string_view Line(size_t line) const;
  Position caret() const { return caret_; }
  // The ends of the selection, in order; equal when nothing is selected.
  Position SelectionStart() const { return std::min(anchor_, caret_); }
  Position SelectionEnd() const { return std::max(anchor_, caret_); }
  bool HasSelection() const { return anchor_ != caret_; }
  std::string Selected() const;

  // The first row in view (as the next drawing shows it): its line and
  // the offset the row starts at. Brings the caret into view first when
  // it moved since.
  Position top() const;
  // The row in view `row` rows below the top one (the last row when there
  // are fewer), at `x` pixels from the row's start.
  Position PositionAt(int row, int x) const;

  // The moves of the caret; with `select` the anchor stays where it is,
  // and the selection grows or shrinks, else nothing is selected after.
  // Left and right without `select` collapse a selection to its end in
  // that direction.
  void MoveLeft(bool select);
  void MoveRight(bool select);
  // By rows, keeping the caret's x while it moves up and down.
  void MoveUp(bool select) { MoveVertically(-1, select); }
  void MoveDown(bool select) { MoveVertically(1, select); }
  // By a page: the rows in view but one.
  void MovePageUp(bool select);
  void MovePageDown(bool select);
  void MoveToRowStart(bool select);
  // Before the last character of a wrapped row, after it on a line's last.
  void MoveToRowEnd(bool select);
  void MoveToStart(bool select) { MoveCaret({0, 0}, select); }
  void MoveToEnd(bool select) { MoveCaret(End(), select); }
  void MoveTo(Position to, bool select) { MoveCaret(to, select); }
  // Selects everything; the view stays where it is.
  void SelectAll();
  // Scrolls the view by `rows` (up when negative), no higher than the
  // first row and no lower than the last row at the bottom.
  void Scroll(int rows);

  // `bytes`: typed or pasted text, UTF-8 or not; it replaces the
  // selection. Bytes that are not UTF-8 are Windows-1252 letters, and every
  // line break (CR LF, CR or LF) becomes a line break of the text.
  void Insert(std::string_view bytes);
  // The selection, or else the character before or after the caret.
  void DeleteBackward();
  void DeleteForward();
  // Returns whether there was a selection to delete.
  bool DeleteSelection();

 private:
  // The offset of `p` in text_.
  size_t At(Position p) const { return starts_[p.line] + p.offset; }
  Position End() const {
    return {LineCount() - 1, Line(LineCount() - 1).size()};
  }
  Position Left(Position p) const;
  Position Right(Position p) const;
  Position RowStart(Position p) const;
  size_t RowEnd(Position row_start) const;
  bool NextRow(Position& row_start) const;
  bool PreviousRow(Position& row_start) const;
  size_t OffsetAtX(Position row_start, int x) const;
  int CaretX() const;
  void MoveCaret(Position to, bool select);
  void MoveVertically(int rows, bool select);
  void DeleteRange(Position from, Position to);
  void FollowCaret() const;
  // The top row that shows the last row at the bottom of the view, as far
  // as scrolling goes (the first row when all rows fit).
  Position LowestTop() const;

  LogView& view_;
  // Every line but the last is followed by "\n"; an empty last line is the
  // one after a final line break.
  std::string text_;
  std::vector<size_t> starts_{0};  // where each line starts in text_
  Position caret_{0, 0};
  Position anchor_{0, 0};  // the other end of the selection
  mutable Position top_{0, 0};
  mutable bool follow_ = false;  // bring the caret into view first
  int goal_x_ = -1;              // kept while moving up and down
};

}  // namespace widgets

#endif  // WIDGETS_LOG_TEXT_H_
