#include "widgets/fltk/log_box.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>

#include <algorithm>

#include "widgets/characters.h"
#include "widgets/fltk/look.h"
#include "widgets/fltk/text_rows.h"

namespace widgets {
namespace {

// What a key does to the text; `box` is the view, `shift` whether Shift is
// held (moves then select).
using KeyAction = void (*)(LogText& text, Fl_Widget& box, bool shift);

template <void (LogText::*move)(bool)>
void Move(LogText& text, Fl_Widget&, bool shift) {
  (text.*move)(shift);
}

template <void (LogText::*edit)()>
void Edit(LogText& text, Fl_Widget&, bool) {
  (text.*edit)();
}

void BreakLine(LogText& text, Fl_Widget&, bool) { text.Insert("\n"); }

void SelectAll(LogText& text, Fl_Widget&, bool) { text.SelectAll(); }

void Copy(LogText& text, Fl_Widget&, bool) {
  std::string selected = text.Selected();
  if (!selected.empty())
    Fl::copy(selected.data(), static_cast<int>(selected.size()), 1);
}

void Cut(LogText& text, Fl_Widget& box, bool shift) {
  Copy(text, box, shift);
  text.DeleteSelection();
}

void Paste(LogText&, Fl_Widget& box, bool) { Fl::paste(box, 1); }

// Whether a key's action wants Ctrl held, not held, or does not care.
enum class Ctrl { kEither, kHeld, kNotHeld };

struct KeyBinding {
  int key;
  Ctrl ctrl;
  KeyAction action;  // none: the key is left to the window
};

// The keys the box takes (with Shift or without), before any typed text.
// Alt with a key is a command for the window, never text or an edit.
constexpr KeyBinding kKeys[] = {
    {FL_Left, Ctrl::kEither, Move<&LogText::MoveLeft>},
    {FL_Right, Ctrl::kEither, Move<&LogText::MoveRight>},
    {FL_Up, Ctrl::kEither, Move<&LogText::MoveUp>},
    {FL_Down, Ctrl::kEither, Move<&LogText::MoveDown>},
    {FL_Page_Up, Ctrl::kEither, Move<&LogText::MovePageUp>},
    {FL_Page_Down, Ctrl::kEither, Move<&LogText::MovePageDown>},
    {FL_Home, Ctrl::kNotHeld, Move<&LogText::MoveToRowStart>},
    {FL_Home, Ctrl::kHeld, Move<&LogText::MoveToStart>},
    {FL_End, Ctrl::kNotHeld, Move<&LogText::MoveToRowEnd>},
    {FL_End, Ctrl::kHeld, Move<&LogText::MoveToEnd>},
    {FL_Enter, Ctrl::kEither, BreakLine},
    {FL_KP_Enter, Ctrl::kEither, BreakLine},
    {FL_BackSpace, Ctrl::kEither, Edit<&LogText::DeleteBackward>},
    {FL_Delete, Ctrl::kEither, Edit<&LogText::DeleteForward>},
    {FL_Tab, Ctrl::kEither, nullptr},     // moves the focus
    {FL_Escape, Ctrl::kEither, nullptr},  // belongs to the window
    {'a', Ctrl::kHeld, SelectAll},
    {'c', Ctrl::kHeld, Copy},
    {'x', Ctrl::kHeld, Cut},
    {'v', Ctrl::kHeld, Paste},
};

const KeyBinding* FindKey(int key, bool ctrl) {
  for (const KeyBinding& binding : kKeys)
    if (binding.key == key && (binding.ctrl == Ctrl::kEither ||
                               (binding.ctrl == Ctrl::kHeld) == ctrl))
      return &binding;
  return nullptr;
}

}  // namespace

LogBox::LogBox(int x, int y, int w, int h) : Fl_Widget(x, y, w, h) {
  box(FL_DOWN_BOX);
  color(FL_WHITE);
  selection_color(kHighlight);
}

LogBox::~LogBox() { Fl::remove_timeout(Blink, this); }

int LogBox::VisibleRows() const { return std::max(1, (h() - 6) / kTextHeight); }

std::vector<size_t> LogBox::Rows(std::string_view line) const {
  fl_font(kFace, kFaceSize);
  return WrapRows(line, TextWidth());
}

int LogBox::Width(std::string_view row) const {
  fl_font(kFace, kFaceSize);
  return RowWidth(row);
}

size_t LogBox::OffsetAt(std::string_view row, int x) const {
  fl_font(kFace, kFaceSize);
  double left = 0;
  for (size_t i = 0; i < row.size();) {
    size_t length = CharacterLength(row, i);
    double right = row[i] == '\t' ? RowWidth(row.substr(0, i + 1))
                                  : left + fl_width(row.data() + i,
                                                    static_cast<int>(length));
    if (x < (left + right) / 2) return i;
    left = right;
    i += length;
  }
  return row.size();
}

void LogBox::Changed() {
  // The "Start" button lies over the box: drawing the box alone would
  // paint over it, so the whole window is drawn again.
  Fl_Widget* whole = parent() ? static_cast<Fl_Widget*>(parent()) : this;
  // Once the window is marked for drawing, marking it again costs time
  // that a long run of appends would pay per line.
  if ((whole->damage() & FL_DAMAGE_ALL) == 0) whole->redraw();
}

LogBox::Position LogBox::PointerPosition() const {
  return text_.PositionAt((Fl::event_y() - TextTop()) / kTextHeight,
                          Fl::event_x() - TextLeft());
}

int LogBox::HandleKey() {
  // Alt with a key is a command for the window, never text or an edit.
  if (Fl::event_state(FL_ALT)) return 0;
  bool ctrl = Fl::event_state(FL_CTRL) != 0;
  if (const KeyBinding* binding = FindKey(Fl::event_key(), ctrl)) {
    if (binding->action == nullptr) return 0;
    binding->action(text_, *this, Fl::event_state(FL_SHIFT) != 0);
    return 1;
  }
  if (ctrl) return 0;
  const char* text = Fl::event_text();
  int length = Fl::event_length();
  if (length <= 0 || static_cast<unsigned char>(text[0]) < 0x20 ||
      text[0] == 0x7F)
    return 0;
  text_.Insert(std::string_view(text, static_cast<size_t>(length)));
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

int LogBox::HandlePush() {
  if (Fl::focus() != this) take_focus();
  if (Fl::event_clicks() > 0) {
    if (on_double_click) on_double_click();
    return 1;
  }
  text_.MoveTo(PointerPosition(), Fl::event_state(FL_SHIFT) != 0);
  return 1;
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
      return HandlePush();
    case FL_DRAG:
      text_.MoveTo(PointerPosition(), true);
      return 1;
    case FL_RELEASE:
      if (text_.HasSelection()) {
        std::string text = text_.Selected();
        Fl::copy(text.data(), static_cast<int>(text.size()), 0);
      }
      return 1;
    case FL_MOUSEWHEEL:
      text_.Scroll(3 * Fl::event_dy());
      return 1;
    case FL_KEYBOARD:
      return HandleKey();
    case FL_PASTE:
      text_.Insert(std::string_view(Fl::event_text(),
                                    static_cast<size_t>(Fl::event_length())));
      return 1;
  }
  return Fl_Widget::handle(event);
}

void LogBox::draw() {
  draw_box();
  fl_push_clip(x() + 2, y() + 2, w() - 4, h() - 4);
  fl_font(kFace, kFaceSize);
  int bottom = y() + h() - 2;
  bool focused = Fl::focus() == this;
  Position start = text_.top();
  int row_top = TextTop();
  for (size_t line = start.line; line < text_.LineCount() && row_top < bottom;
       ++line) {
    std::vector<size_t> rows = Rows(text_.Line(line));
    size_t k = line == start.line
                   ? static_cast<size_t>(
                         std::find(rows.begin(), rows.end(), start.offset) -
                         rows.begin())
                   : 0;
    for (; k < rows.size() && row_top < bottom; ++k, row_top += kTextHeight)
      DrawLineRow(line, rows, k, row_top, focused);
  }
  fl_pop_clip();
}

void LogBox::DrawLineRow(size_t line, const std::vector<size_t>& rows, size_t k,
                         int row_top, bool focused) {
  std::string_view text = text_.Line(line);
  int baseline = row_top + RowBaseline();
  size_t begin = rows[k];
  size_t end = k + 1 < rows.size() ? rows[k + 1] : text.size();
  std::string_view row = text.substr(begin, end - begin);
  fl_color(kWindowText);
  DrawRow(row, 0, row.size(), TextLeft(), baseline);
  Position from = text_.SelectionStart(), to = text_.SelectionEnd();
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
    DrawRow(row, a - begin, b - begin, TextLeft(), baseline);
  }
  Position caret = text_.caret();
  bool caret_here = caret.line == line && caret.offset >= begin &&
                    (caret.offset < end || k + 1 == rows.size());
  if (focused && caret_shown_ && caret_here) {
    int x = TextLeft() + RowWidth(row.substr(0, caret.offset - begin));
    fl_color(kWindowText);
    fl_yxline(x, row_top, row_top + kTextHeight - 1);
  }
}

}  // namespace widgets
