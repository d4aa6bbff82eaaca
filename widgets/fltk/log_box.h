// LogBox: the window's log box, an editable multi-line text box drawn with
// FLTK. White, sunken, word wrap, TABs to tab stops, no scroll bars: the
// view follows the caret, and the wheel scrolls no further down than the
// keys do (the last row at the bottom). Keys with Alt are left to the
// window. Lines appended by the program go below the last line, each on a
// line of its own, and leave the caret at the end; the user may type, move
// the caret, select, cut, copy and paste. A double-click calls
// `on_double_click` instead of selecting.
//
// The text is kept as display text (UTF-8) in one buffer with the start of
// every line beside it. Appending costs only the copy of the line: rows
// are wrapped when drawn, and only the rows in view, so a log of any
// length stays cheap to grow.
//
// With the focus the box blinks its caret and shows its selection; without
// it, neither shows (the selection is kept).

#ifndef PLATFORM_FLTK_LOG_BOX_H_
#define PLATFORM_FLTK_LOG_BOX_H_

#include <FL/Fl_Widget.H>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class LogBox : public Fl_Widget {
 public:
  LogBox(int x, int y, int w, int h);
  ~LogBox() override;

  // `line` holds the program's bytes; CR LF inside it starts a further line,
  // and a lone CR or LF shows as "\r" or "\n" (AppendDisplayLine).
  void AppendLine(std::string_view line);
  void ClearText();
  // The content as display text, every line followed by "\n".
  std::string Text() const;

  struct Position {
    size_t line;
    size_t offset;  // in bytes, at a character start
    auto operator<=>(const Position&) const = default;
  };
  Position caret() const { return caret_; }
  // The first row in view (as the next drawing shows it): its line and
  // the offset the row starts at.
  Position top() const;
  // The rows that fit the box completely.
  int VisibleRows() const;

  std::function<void()> on_double_click;

  int handle(int event) override;

  // Half the caret's blink cycle, as classic edit boxes blink.
  static constexpr double kBlinkSeconds = 0.53;

 protected:
  void draw() override;

 private:
  int TextLeft() const { return x() + 4; }
  int TextTop() const { return y() + 3; }
  int TextWidth() const { return w() - 8; }

  std::vector<size_t> Rows(size_t line) const;
  Position RowStart(Position p) const;
  size_t RowEnd(Position row_start) const;
  bool NextRow(Position& row_start) const;
  bool PreviousRow(Position& row_start) const;
  size_t LineCount() const { return starts_.size(); }
  std::string_view Line(size_t line) const;
  // The offset of `p` in text_.
  size_t At(Position p) const { return starts_[p.line] + p.offset; }
  Position End() const {
    return {LineCount() - 1, Line(LineCount() - 1).size()};
  }
  Position Left(Position p) const;
  Position Right(Position p) const;
  Position PositionAt(int x, int y) const;
  size_t OffsetAtX(Position row_start, int x) const;
  int CaretX() const;

  void MoveCaret(Position to, bool select);
  void MoveVertically(int rows, bool select);
  // `bytes`: typed or pasted text, UTF-8 or not.
  void Insert(std::string_view bytes);
  void DeleteRange(Position from, Position to);
  bool DeleteSelection();
  std::string Selected() const;
  int HandleEvent(int event);
  int HandleKey();
  static void Blink(void* self);
  // Shows the caret and starts its blinking anew; for the box with the
  // focus or the one taking it.
  void RestartBlink();
  void Changed();
  void FollowCaret() const;
  // The top row that shows the last row at the bottom of the box, as far
  // as scrolling goes (the first row when all rows fit).
  Position LowestTop() const;

  // Every line but the last is followed by "\n"; an empty last line is the
  // one after a final line break.
  std::string text_;
  std::vector<size_t> starts_{0};  // where each line starts in text_
  Position caret_{0, 0};
  Position anchor_{0, 0};  // the other end of the selection
  mutable Position top_{0, 0};
  mutable bool follow_ = false;  // bring the caret into view first
  int goal_x_ = -1;              // kept while moving up and down
  bool caret_shown_ = true;      // the blink's phase
};

}  // namespace platform

#endif  // PLATFORM_FLTK_LOG_BOX_H_
