/*
 * Builds the error box at the size its text needs. The constructor splits the text into log lines,
 * turns each into display text, wraps it by measured width and collects the rows; the row count
 * and the widest row then fix the window's size and the place of its children. Measuring uses
 * FLTK's current font, so that is set before the first row is added. Closing only hides the box,
 * which ends the wait of the code that shows it.
 */
#include "widgets/fltk/error_box.h"

#include <FL/Fl.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <string_view>
#include <vector>

#include "platform/display_text.h"
#include "platform/messages.h"
#include "widgets/fltk/look.h"
#include "widgets/fltk/text_rows.h"
#include "widgets/log_lines.h"

namespace widgets {
namespace {

constexpr int kMargin = 12;
constexpr int kIconSize = 32;
constexpr int kTextLeft = kMargin + kIconSize + kMargin;
constexpr int kMaxTextWidth = 360;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 23;

class StopSign : public Fl_Widget {
 public:
  StopSign(int x, int y) : Fl_Widget(x, y, kIconSize, kIconSize) {}

 protected:
  void draw() override {
    fl_color(fl_rgb_color(192, 0, 0));
    fl_pie(x(), y(), w(), h(), 0, 360);
    fl_color(fl_rgb_color(96, 0, 0));
    fl_arc(x(), y(), w(), h(), 0, 360);
    fl_color(FL_WHITE);
    fl_line_style(FL_SOLID | FL_CAP_ROUND, 4);
    fl_line(x() + 10, y() + 10, x() + 21, y() + 21);
    fl_line(x() + 21, y() + 10, x() + 10, y() + 21);
    // The line style is shared by all FLTK drawing, so it is put back for the widgets drawn next.
    fl_line_style(0);
  }
};

// The text in rows, drawn without any markup.
class MessageText : public Fl_Widget {
 public:
  MessageText(int x, int y, int w, int h, std::vector<std::string> rows)
      : Fl_Widget(x, y, w, h), rows_(std::move(rows)) {}

 protected:
  void draw() override {
    fl_font(kFace, kFaceSize);
    fl_color(kWindowText);
    int row_top = y();
    for (const std::string& row : rows_) {
      fl_draw(row.data(), static_cast<int>(row.size()), x(),
              row_top + RowBaseline());
      row_top += kTextHeight;
    }
  }

 private:
  std::vector<std::string> rows_;
};

// The message in rows no wider than kMaxTextWidth, and the widest of them.
struct MessageRows {
  std::vector<std::string> rows;
  int width = 0;
};

// Adds the rows of one line of display text, in the current font. A lone
// LF breaks a line too, as in the message boxes we stand for.
void AddRows(const std::string& line, MessageRows& message) {
  size_t start = 0;
  // Runs once even for an empty line, and "a\n" gives the parts "a" and "". The last part sets lf
  // to the size, so the next start lies past it and ends the loop.
  for (size_t lf; start <= line.size(); start = lf + 1) {
    lf = line.find('\n', start);
    if (lf == line.npos) lf = line.size();
    std::string_view part = std::string_view(line).substr(start, lf - start);
    std::vector<size_t> starts = WrapRows(part, kMaxTextWidth);
    for (size_t k = 0; k < starts.size(); ++k) {
      size_t end = k + 1 < starts.size() ? starts[k + 1] : part.size();
      message.rows.emplace_back(part.substr(starts[k], end - starts[k]));
      message.width = std::max(message.width, TextWidth(message.rows.back()));
    }
  }
}

// Over the middle of the window it belongs to, or of the screen.
void PlaceInTheMiddle(Fl_Window& box) {
  // The box is not shown yet, so the window found here cannot be the box itself. An owner at x 100
  // and 400 wide puts a box 200 wide at x 200.
  if (Fl_Window* owner = Fl::first_window())
    box.position(owner->x() + (owner->w() - box.w()) / 2,
                 owner->y() + (owner->h() - box.h()) / 2);
  else
    box.position((Fl::w() - box.w()) / 2, (Fl::h() - box.h()) / 2);
}

}  // namespace

ErrorBox::ErrorBox(const std::string& caption, const std::string& text)
    : Fl_Double_Window(0, 0, 100, 100), caption_(caption) {
  // FLTK keeps this pointer, so it must point into the member and not the parameter.
  label(caption_.c_str());
  MessageRows message;
  fl_font(kFace, kFaceSize);
  bool first = true;
  ForEachLogLine(text, [&](std::string_view bytes) {
    std::string line = platform::DisplayText(bytes);
    if (!first) shown_ += '\n';
    first = false;
    shown_ += line;
    AddRows(line, message);
  });
  // Counted here because the rows are moved into MessageText below.
  int text_height = static_cast<int>(message.rows.size()) * kTextHeight;
  int body = std::max(kIconSize, text_height);
  // A text 100 wide gives 56 + 100 + 12 = 168; with no width at all, the button's 75 + 24 = 99
  // wins over 68.
  int width =
      std::max(kTextLeft + message.width + kMargin, kButtonWidth + 2 * kMargin);
  int height = kMargin + body + kMargin + kButtonHeight + kMargin;
  // Sized while still empty: resizing a group that has children can rescale them.
  size(width, height);
  add(new StopSign(kMargin, kMargin));
  // A text lower than the icon is centred beside it; a taller one starts at the margin.
  add(new MessageText(kTextLeft, kMargin + (body - text_height) / 2,
                      message.width, text_height, std::move(message.rows)));
  ok_ = new PushButton((width - kButtonWidth) / 2,
                       height - kMargin - kButtonHeight, kButtonWidth,
                       kButtonHeight, messages::kOkButton);
  ok_->callback(Close, this);
  add(ok_);
  end();
  set_modal();
  size_range(width, height, width, height);
  PlaceInTheMiddle(*this);
}

void ErrorBox::Close(Fl_Widget*, void* box) {
  static_cast<ErrorBox*>(box)->hide();
}

}  // namespace widgets
