#include "widgets/fltk/log_box.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>

#include <algorithm>

#include "platform/display_text.h"
#include "widgets/fltk/look.h"
#include "widgets/fltk/text_rows.h"
#include "widgets/log_lines.h"

namespace platform {

LogBox::LogBox(int x, int y, int w, int h) : Fl_Widget(x, y, w, h) {
  box(FL_DOWN_BOX);
  color(FL_WHITE);
  selection_color(kHighlight);
}

LogBox::~LogBox() { Fl::remove_timeout(Blink, this); }

std::string_view LogBox::Line(size_t line) const {
  size_t end = line + 1 < starts_.size() ? starts_[line + 1] - 1 : text_.size();
  return std::string_view(text_).substr(starts_[line], end - starts_[line]);
}

void LogBox::AppendLine(std::string_view line) {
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
      AppendDisplayLine(part, text_);
    text_ += '\n';
    starts_.push_back(text_.size());
  });
  caret_ = anchor_ = End();
  goal_x_ = -1;
  follow_ = true;
  Changed();
}

void LogBox::ClearText() {
  text_.clear();
  starts_.assign(1, 0);
  caret_ = anchor_ = top_ = {0, 0};
  goal_x_ = -1;
  follow_ = false;
  Changed();
}

std::string LogBox::Text() const {
  std::string text = text_;
  if (text.size() > starts_.back()) text += '\n';
  return text;
}

int LogBox::VisibleRows() const { return std::max(1, (h() - 6) / kTextHeight); }

std::vector<size_t> LogBox::Rows(size_t line) const {
  fl_font(kFace, kFaceSize);
  return WrapRows(Line(line), TextWidth());
}

LogBox::Position LogBox::RowStart(Position p) const {
  std::vector<size_t> rows = Rows(p.line);
  return {p.line, *(std::upper_bound(rows.begin(), rows.end(), p.offset) - 1)};
}

size_t LogBox::RowEnd(Position row_start) const {
  std::vector<size_t> rows = Rows(row_start.line);
  auto next = std::upper_bound(rows.begin(), rows.end(), row_start.offset);
  return next == rows.end() ? Line(row_start.line).size() : *next;
}

bool LogBox::NextRow(Position& row_start) const {
  std::vector<size_t> rows = Rows(row_start.line);
  auto next = std::upper_bound(rows.begin(), rows.end(), row_start.offset);
  if (next != rows.end()) {
    row_start.offset = *next;
    return true;
  }
  if (row_start.line + 1 == LineCount()) return false;
  row_start = {row_start.line + 1, 0};
  return true;
}

bool LogBox::PreviousRow(Position& row_start) const {
  if (row_start.offset > 0) {
    std::vector<size_t> rows = Rows(row_start.line);
    auto at = std::lower_bound(rows.begin(), rows.end(), row_start.offset);
    row_start.offset = *(at - 1);
    return true;
  }
  if (row_start.line == 0) return false;
  row_start = {row_start.line - 1, Rows(row_start.line - 1).back()};
  return true;
}

LogBox::Position LogBox::top() const {
  if (follow_) {
    follow_ = false;
    FollowCaret();
  }
  if (top_.line >= LineCount()) top_ = {LineCount() - 1, 0};
  top_.offset = std::min(top_.offset, Line(top_.line).size());
  top_ = RowStart(top_);
  return top_;
}

LogBox::Position LogBox::LowestTop() const {
  Position row = RowStart(End());
  for (int n = 1; n < VisibleRows() && PreviousRow(row); ++n) {
  }
  return row;
}

void LogBox::FollowCaret() const {
  Position caret_row = RowStart(caret_);
  Position row = top();
  if (caret_row < row) {
    top_ = caret_row;
    return;
  }
  int visible = VisibleRows();
  int below = 0;
  while (row < caret_row && below < visible && NextRow(row)) ++below;
  if (below < visible) return;
  // Below the view: the caret's row becomes the last one in view.
  row = caret_row;
  for (int n = 1; n < visible && PreviousRow(row); ++n) {
  }
  top_ = row;
}

size_t LogBox::OffsetAtX(Position row_start, int x) const {
  std::string_view text = Line(row_start.line);
  size_t end = RowEnd(row_start);
  bool last_row = end == text.size();
  fl_font(kFace, kFaceSize);
  std::string_view row = text.substr(row_start.offset, end - row_start.offset);
  double left = 0;
  for (size_t i = 0; i < row.size();) {
    size_t length = CharacterLength(row, i);
    double right = row[i] == '\t' ? RowWidth(row.substr(0, i + 1))
                                  : left + fl_width(row.data() + i,
                                                    static_cast<int>(length));
    if (x < (left + right) / 2) return row_start.offset + i;
    left = right;
    i += length;
  }
  // The end of a wrapped row is the start of the next one: stay before it.
  if (!last_row && end > row_start.offset) return PreviousCharacter(text, end);
  return end;
}

LogBox::Position LogBox::PositionAt(int x, int y) const {
  Position row = top();
  for (int n = (y - TextTop()) / kTextHeight; n > 0 && NextRow(row); --n) {
  }
  return {row.line, OffsetAtX(row, x - TextLeft())};
}

int LogBox::CaretX() const {
  Position row = RowStart(caret_);
  fl_font(kFace, kFaceSize);
  return RowWidth(
      Line(caret_.line).substr(row.offset, caret_.offset - row.offset));
}

void LogBox::Changed() {
  // The "Start" button lies over the box: drawing the box alone would
  // paint over it, so the whole window is drawn again.
  Fl_Widget* whole = parent() ? static_cast<Fl_Widget*>(parent()) : this;
  // Once the window is marked for drawing, marking it again costs time
  // that a long run of appends would pay per line.
  if ((whole->damage() & FL_DAMAGE_ALL) == 0) whole->redraw();
}

void LogBox::MoveCaret(Position to, bool select) {
  caret_ = to;
  if (!select) anchor_ = to;
  goal_x_ = -1;
  follow_ = true;
  Changed();
}

void LogBox::MoveVertically(int rows, bool select) {
  int goal = goal_x_ >= 0 ? goal_x_ : CaretX();
  Position row = RowStart(caret_);
  for (; rows < 0 && PreviousRow(row); ++rows) {
  }
  for (; rows > 0 && NextRow(row); --rows) {
  }
  MoveCaret({row.line, OffsetAtX(row, goal)}, select);
  goal_x_ = goal;
}

void LogBox::Insert(std::string_view bytes) {
  DeleteSelection();
  // Pasted bytes that are not UTF-8 are Windows-1252 letters, one
  // character each, as in every line the box shows.
  std::string text = DisplayText(bytes);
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
  for (size_t line = caret_.line + 1; line < starts_.size(); ++line)
    starts_[line] += inserted.size();
  for (size_t& offset : breaks) offset += at;
  starts_.insert(starts_.begin() + static_cast<std::ptrdiff_t>(caret_.line + 1),
                 breaks.begin(), breaks.end());
  size_t line = caret_.line + breaks.size();
  MoveCaret({line, at + inserted.size() - starts_[line]}, false);
}

void LogBox::DeleteRange(Position from, Position to) {
  size_t begin = At(from), end = At(to);
  text_.erase(begin, end - begin);
  starts_.erase(starts_.begin() + static_cast<std::ptrdiff_t>(from.line + 1),
                starts_.begin() + static_cast<std::ptrdiff_t>(to.line + 1));
  for (size_t line = from.line + 1; line < starts_.size(); ++line)
    starts_[line] -= end - begin;
  MoveCaret(from, false);
}

bool LogBox::DeleteSelection() {
  if (anchor_ == caret_) return false;
  DeleteRange(std::min(anchor_, caret_), std::max(anchor_, caret_));
  return true;
}

std::string LogBox::Selected() const {
  size_t begin = At(std::min(anchor_, caret_)),
         end = At(std::max(anchor_, caret_));
  return text_.substr(begin, end - begin);
}

LogBox::Position LogBox::Left(Position p) const {
  if (p.offset > 0) return {p.line, PreviousCharacter(Line(p.line), p.offset)};
  if (p.line == 0) return p;
  return {p.line - 1, Line(p.line - 1).size()};
}

LogBox::Position LogBox::Right(Position p) const {
  std::string_view line = Line(p.line);
  if (p.offset < line.size())
    return {p.line, p.offset + CharacterLength(line, p.offset)};
  if (p.line + 1 == LineCount()) return p;
  return {p.line + 1, 0};
}

int LogBox::HandleKey() {
  // Alt with a key is a command for the window, never text or an edit.
  if (Fl::event_state(FL_ALT)) return 0;
  int key = Fl::event_key();
  bool shift = Fl::event_state(FL_SHIFT) != 0;
  bool ctrl = Fl::event_state(FL_CTRL) != 0;
  Position from = std::min(anchor_, caret_), to = std::max(anchor_, caret_);
  switch (key) {
    case FL_Left:
      MoveCaret(!shift && from != to ? from : Left(caret_), shift);
      return 1;
    case FL_Right:
      MoveCaret(!shift && from != to ? to : Right(caret_), shift);
      return 1;
    case FL_Up:
      MoveVertically(-1, shift);
      return 1;
    case FL_Down:
      MoveVertically(1, shift);
      return 1;
    case FL_Page_Up:
      MoveVertically(-std::max(1, VisibleRows() - 1), shift);
      return 1;
    case FL_Page_Down:
      MoveVertically(std::max(1, VisibleRows() - 1), shift);
      return 1;
    case FL_Home:
      MoveCaret(ctrl ? Position{0, 0} : RowStart(caret_), shift);
      return 1;
    case FL_End: {
      if (ctrl) {
        MoveCaret(End(), shift);
        return 1;
      }
      Position row = RowStart(caret_);
      size_t end = RowEnd(row);
      if (end < Line(row.line).size())
        end = PreviousCharacter(Line(row.line), end);
      MoveCaret({row.line, end}, shift);
      return 1;
    }
    case FL_Enter:
    case FL_KP_Enter:
      Insert("\n");
      return 1;
    case FL_BackSpace:
      if (!DeleteSelection()) DeleteRange(Left(caret_), caret_);
      return 1;
    case FL_Delete:
      if (!DeleteSelection()) DeleteRange(caret_, Right(caret_));
      return 1;
    case FL_Tab:     // moves the focus
    case FL_Escape:  // belongs to the window
      return 0;
  }
  if (ctrl) {
    switch (key) {
      case 'a':
        anchor_ = {0, 0};
        caret_ = End();
        Changed();
        return 1;
      case 'c':
      case 'x': {
        std::string text = Selected();
        if (!text.empty())
          Fl::copy(text.data(), static_cast<int>(text.size()), 1);
        if (key == 'x') DeleteSelection();
        return 1;
      }
      case 'v':
        Fl::paste(*this, 1);
        return 1;
    }
    return 0;
  }
  const char* text = Fl::event_text();
  int length = Fl::event_length();
  if (length <= 0 || static_cast<unsigned char>(text[0]) < 0x20 ||
      text[0] == 0x7F)
    return 0;
  Insert(std::string_view(text, static_cast<size_t>(length)));
  return 1;
}

void LogBox::Blink(void* self) {
  auto* box = static_cast<LogBox*>(self);
  box->caret_shown_ = !box->caret_shown_;
  box->Changed();
  Fl::repeat_timeout(kBlinkSeconds, Blink, self);
}

void LogBox::RestartBlink() {
  Fl::remove_timeout(Blink, this);
  caret_shown_ = true;
  Changed();
  Fl::add_timeout(kBlinkSeconds, Blink, this);
}

int LogBox::handle(int event) {
  int handled = HandleEvent(event);
  // The caret stays in sight while the user works with it.
  if (handled && Fl::focus() == this &&
      (event == FL_KEYBOARD || event == FL_PUSH || event == FL_DRAG ||
       event == FL_PASTE))
    RestartBlink();
  return handled;
}

int LogBox::HandleEvent(int event) {
  switch (event) {
    case FL_FOCUS:
      RestartBlink();
      return 1;
    case FL_UNFOCUS:
      Fl::remove_timeout(Blink, this);
      Changed();
      return 1;
    case FL_ENTER:
      if (window()) window()->cursor(FL_CURSOR_INSERT);
      return 1;
    case FL_LEAVE:
      if (window()) window()->cursor(FL_CURSOR_DEFAULT);
      return 1;
    case FL_PUSH:
      if (Fl::focus() != this) take_focus();
      if (Fl::event_clicks() > 0) {
        if (on_double_click) on_double_click();
        return 1;
      }
      MoveCaret(PositionAt(Fl::event_x(), Fl::event_y()),
                Fl::event_state(FL_SHIFT) != 0);
      return 1;
    case FL_DRAG:
      MoveCaret(PositionAt(Fl::event_x(), Fl::event_y()), true);
      return 1;
    case FL_RELEASE:
      if (anchor_ != caret_) {
        std::string text = Selected();
        Fl::copy(text.data(), static_cast<int>(text.size()), 0);
      }
      return 1;
    case FL_MOUSEWHEEL: {
      Position row = top();
      for (int n = 3 * Fl::event_dy(); n < 0 && PreviousRow(row); ++n) {
      }
      Position lowest = LowestTop();
      for (int n = 3 * Fl::event_dy(); n > 0 && row < lowest && NextRow(row);
           --n) {
      }
      top_ = row;
      Changed();
      return 1;
    }
    case FL_KEYBOARD:
      return HandleKey();
    case FL_PASTE:
      Insert(std::string_view(Fl::event_text(),
                              static_cast<size_t>(Fl::event_length())));
      return 1;
  }
  return Fl_Widget::handle(event);
}

void LogBox::draw() {
  draw_box();
  fl_push_clip(x() + 2, y() + 2, w() - 4, h() - 4);
  fl_font(kFace, kFaceSize);
  int baseline = RowBaseline();
  int bottom = y() + h() - 2;
  bool focused = Fl::focus() == this;
  Position from = std::min(anchor_, caret_), to = std::max(anchor_, caret_);
  Position start = top();
  int row_top = TextTop();
  for (size_t line = start.line; line < LineCount() && row_top < bottom;
       ++line) {
    std::string_view text = Line(line);
    std::vector<size_t> rows = Rows(line);
    size_t k = line == start.line
                   ? static_cast<size_t>(
                         std::find(rows.begin(), rows.end(), start.offset) -
                         rows.begin())
                   : 0;
    for (; k < rows.size() && row_top < bottom; ++k, row_top += kTextHeight) {
      size_t begin = rows[k];
      size_t end = k + 1 < rows.size() ? rows[k + 1] : text.size();
      std::string_view row = text.substr(begin, end - begin);
      fl_color(kWindowText);
      DrawRow(row, 0, row.size(), TextLeft(), row_top + baseline);
      Position row_begin{line, begin}, row_end{line, end};
      bool break_selected =
          k + 1 == rows.size() && from <= row_end && to.line > line;
      // The selection shows only while the box has the focus.
      if (focused && ((from < row_end && to > row_begin) || break_selected)) {
        size_t a = std::max(from, row_begin).offset;
        size_t b = std::min(to, row_end).offset;
        int left = TextLeft() + RowWidth(row.substr(0, a - begin));
        int width = TextLeft() + RowWidth(row.substr(0, b - begin)) - left;
        // A selected line break shows as a little room after the text.
        if (break_selected) width += 4;
        fl_color(selection_color());
        fl_rectf(left, row_top, width, kTextHeight);
        fl_color(FL_WHITE);
        DrawRow(row, a - begin, b - begin, TextLeft(), row_top + baseline);
      }
      bool caret_here = caret_.line == line && caret_.offset >= begin &&
                        (caret_.offset < end || k + 1 == rows.size());
      if (focused && caret_shown_ && caret_here) {
        int x = TextLeft() + RowWidth(row.substr(0, caret_.offset - begin));
        fl_color(kWindowText);
        fl_yxline(x, row_top, row_top + kTextHeight - 1);
      }
    }
  }
  fl_pop_clip();
}

}  // namespace platform
