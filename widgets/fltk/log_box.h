// LogBox: the window's log box, the view of a LogText drawn with FLTK.
// White, sunken, word wrap, TABs to tab stops, no scroll bars: the view
// follows the caret, and the wheel scrolls no further down than the keys
// do (the last row at the bottom). The keys that edit or move (a table in
// log_box.cpp) go to the text; keys with Alt are left to the window. Ctrl
// with C, X and V copies, cuts and pastes through the clipboard, and a
// selection made with the mouse goes to the primary selection. A
// double-click calls `on_double_click` instead of selecting.
//
// With the focus the box blinks its caret and shows its selection; without
// it, neither shows (the selection is kept).

#ifndef WIDGETS_FLTK_LOG_BOX_H_
#define WIDGETS_FLTK_LOG_BOX_H_

#include <FL/Fl_Widget.H>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "widgets/log_text.h"

namespace widgets {

class LogBox : public Fl_Widget, private LogView {
 public:
  LogBox(int x, int y, int w, int h);
  ~LogBox() override;

  using Position = LogText::Position;

  void AppendLine(std::string_view line) { text_.AppendLine(line); }
  void ClearText() { text_.Clear(); }
  std::string Text() const { return text_.Text(); }
  Position caret() const { return text_.caret(); }
  Position top() const { return text_.top(); }
  int VisibleRows() const override;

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

  // LogView, in the box's font.
  std::vector<size_t> Rows(std::string_view line) const override;
  int Width(std::string_view row) const override;
  size_t OffsetAt(std::string_view row, int x) const override;
  void Changed() override;

  // The row `k` of `line`, whose rows start at `rows`, with the selection
  // and the caret where they fall into it.
  void DrawLineRow(size_t line, const std::vector<size_t>& rows, size_t k,
                   int row_top, bool focused);
  // The position under the pointer.
  Position PointerPosition() const;
  int HandleEvent(int event);
  int HandlePush();
  int HandleKey();
  static void Blink(void* self);
  // Shows the caret and starts its blinking anew; for the box with the
  // focus or the one taking it.
  void RestartBlink();

  LogText text_{*this};
  bool caret_shown_ = true;  // the blink's phase
};

}  // namespace widgets

#endif  // WIDGETS_FLTK_LOG_BOX_H_
