#include "widgets/fltk/log_box.h"

#include <gtest/gtest.h>
// After gtest: X11 defines None and Bool as macros.
#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <memory>
#include <ostream>
#include <string>

#include "tests/fltk/user_input.h"
#include "tests/fltk/x_window.h"
#include "widgets/fltk/fltk_toolkit.h"
#include "widgets/fltk/text_rows.h"

namespace widgets {

// Positions show as line and offset when a test fails.
void PrintTo(const LogText::Position& p, std::ostream* out) {
  *out << "{" << p.line << ", " << p.offset << "}";
}

namespace {

using testing_support::ClickAt;
using testing_support::PressKey;
using testing_support::TurnWheel;

// Where the text of the box below starts, in the window.
constexpr int kTextLeft = 8 + 4;
constexpr int kTextTop = 56 + 3;

// The first column at or after `from` (window x) in which a row of the
// box (0 for the first) has a pixel darker than mid grey, or -1.
int FirstDarkColumn(Fl_Window& window, int row, int from) {
  const int height = 13;
  int width = 401 - 4 - from + 8;
  std::string pixels = testing_support::Pixels(
      window, from, kTextTop + row * height, width, height);
  for (int x = 0; x < width; ++x)
    for (int y = 0; y < height; ++y) {
      const unsigned char* p = reinterpret_cast<const unsigned char*>(
          pixels.data() + 3 * (y * width + x));
      if (p[0] < 128 && p[1] < 128 && p[2] < 128) return from + x;
    }
  return -1;
}

class LogBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    toolkit_ = OpenFltkToolkit();
    ASSERT_NE(nullptr, toolkit_) << "these tests need a display (xvfb-run)";
    window_ = std::make_unique<Fl_Window>(100, 100, 417, 305);
    log_ = new LogBox(8, 56, 401, 241);
    window_->end();
    window_->show();
    log_->take_focus();
  }

  std::unique_ptr<Toolkit> toolkit_;
  std::unique_ptr<Fl_Window> window_;
  LogBox* log_ = nullptr;
};

// The rows of the box (window y) in which the column band [left, right)
// has a pixel darker than mid grey.
std::vector<int> DarkRows(Fl_Window& window, int left, int right) {
  const int top = 56 + 2, height = 241 - 4;
  std::string pixels =
      testing_support::Pixels(window, left, top, right - left, height);
  std::vector<int> rows;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < right - left; ++x) {
      const unsigned char* p = reinterpret_cast<const unsigned char*>(
          pixels.data() + 3 * (y * (right - left) + x));
      if (p[0] < 128 && p[1] < 128 && p[2] < 128) {
        rows.push_back(top + y);
        break;
      }
    }
  return rows;
}

// The first row of each stretch of rows in `rows`.
std::vector<int> Starts(const std::vector<int>& rows) {
  std::vector<int> starts;
  for (size_t i = 0; i < rows.size(); ++i)
    if (i == 0 || rows[i] != rows[i - 1] + 1) starts.push_back(rows[i]);
  return starts;
}

TEST_F(LogBoxTest, RowsAreThirteenPixelsApartAndEighteenFit) {
  // Text 13 pixels high: 18 whole rows fit the 235 pixels inside the
  // border and its margin.
  EXPECT_EQ(18, log_->VisibleRows());
  // The tallest ink of the face (an accent on a capital, a descender, a
  // bar) stays inside its row.
  log_->AppendLine("\xC4g|");
  // (The caret stands in the first column.)
  std::vector<int> ink = DarkRows(*window_, kTextLeft + 1, kTextLeft + 20);
  ASSERT_FALSE(ink.empty());
  EXPECT_GE(ink.front(), kTextTop);
  EXPECT_LT(ink.back(), kTextTop + 13);

  log_->ClearText();
  for (int i = 0; i < 18; ++i) log_->AppendLine("H");
  PressKey(*window_, FL_Home, "", FL_CTRL);
  std::vector<int> h = DarkRows(*window_, kTextLeft + 1, kTextLeft + 8);
  std::vector<int> capitals = Starts(h);
  ASSERT_EQ(18u, capitals.size());
  for (size_t i = 1; i < capitals.size(); ++i)
    EXPECT_EQ(13, capitals[i] - capitals[i - 1]) << i;
  // The last of them is drawn whole, above the bottom margin.
  EXPECT_EQ(h.size(), 18 * (h.back() - capitals.back() + 1));
  EXPECT_LT(h.back(), 56 + 241 - 3);
}

// Whether the area of the window has a pixel of `rgb` (3 bytes).
bool HasColour(Fl_Window& window, int x, int y, int w, int h, const char* rgb) {
  std::string pixels = testing_support::Pixels(window, x, y, w, h);
  for (size_t i = 0; i + 3 <= pixels.size(); i += 3)
    if (pixels.compare(i, 3, rgb, 3) == 0) return true;
  return false;
}

// Whether the caret is drawn at the start of the second row; waits a
// little for the state `shown` to come (false when it does not).
bool CaretComes(Fl_Window& window, bool shown) {
  for (int i = 0; i < 60; ++i) {
    bool dark = HasColour(window, kTextLeft, kTextTop + 13, 1, 13,
                          std::string(3, '\0').c_str());
    if (dark == shown) return true;
    Fl::wait(0.05);
  }
  return false;
}

TEST_F(LogBoxTest, TheCaretBlinksAndOnlyTheFocusShowsIt) {
  log_->AppendLine("abc");
  // Shown, hidden, shown again: it blinks.
  EXPECT_TRUE(CaretComes(*window_, true));
  EXPECT_TRUE(CaretComes(*window_, false));
  EXPECT_TRUE(CaretComes(*window_, true));
  // A key shows it at once.
  ASSERT_TRUE(CaretComes(*window_, false));
  PressKey(*window_, FL_End);
  EXPECT_TRUE(HasColour(*window_, kTextLeft, kTextTop + 13, 1, 13,
                        std::string(3, '\0').c_str()));
  // Without the focus there is none.
  auto* other = new Fl_Button(0, 0, 8, 8);
  window_->add(other);
  other->take_focus();
  for (int i = 0; i < 30; ++i) {
    EXPECT_FALSE(HasColour(*window_, kTextLeft, kTextTop + 13, 1, 13,
                           std::string(3, '\0').c_str()));
    Fl::wait(0.05);
  }
}

TEST_F(LogBoxTest, TheSelectionShowsOnlyWithTheFocus) {
  const char kNavy[] = "\x00\x00\x80";
  log_->AppendLine("Auswahl");
  PressKey(*window_, FL_Up);
  PressKey(*window_, FL_End, "", FL_SHIFT);
  auto* other = new Fl_Button(0, 0, 8, 8);
  window_->add(other);
  const int row_width = TextWidth("Auswahl");
  EXPECT_TRUE(HasColour(*window_, kTextLeft, kTextTop, row_width, 13, kNavy));
  other->take_focus();
  EXPECT_FALSE(HasColour(*window_, kTextLeft, kTextTop, row_width, 13, kNavy));
  // The text is drawn as unselected text, black on white.
  EXPECT_NE(-1, FirstDarkColumn(*window_, 0, kTextLeft));
  log_->take_focus();
  EXPECT_TRUE(HasColour(*window_, kTextLeft, kTextTop, row_width, 13, kNavy));
  EXPECT_EQ((LogBox::Position{0, 7}), log_->caret());
}

TEST_F(LogBoxTest, KeepsAHundredThousandLinesAndShowsTheLast) {
  const size_t kLines = 100000;
  std::string expected;
  for (size_t i = 0; i < kLines; ++i) {
    std::string line =
        "M: Schl\xFC"
        "ssel" +
        std::to_string(i) + "=Wert";
    log_->AppendLine(line);
    expected += "M: Schl\xC3\xBCssel" + std::to_string(i) + "=Wert\n";
  }
  Fl::flush();
  EXPECT_EQ(expected, log_->Text());
  EXPECT_EQ((LogBox::Position{kLines, 0}), log_->caret());
  // The view follows the caret: the empty line after the last is the last
  // row in view, and every line above fits one row.
  EXPECT_EQ((LogBox::Position{kLines - 17, 0}), log_->top());
  PressKey(*window_, FL_Home);
  for (int i = 0; i < 3; ++i) PressKey(*window_, FL_Page_Up);
  Fl::flush();
  EXPECT_EQ(kLines - 3 * 17, log_->caret().line);
  EXPECT_EQ(log_->caret(), log_->top());
}

TEST_F(LogBoxTest, TypingEditsTheTextAndEnterBreaksTheLine) {
  log_->AppendLine("abc");
  PressKey(*window_, FL_Up);
  PressKey(*window_, FL_End);
  PressKey(*window_, FL_Left);
  PressKey(*window_, FL_Enter, "\r");
  PressKey(*window_, 'x', "x");
  PressKey(*window_, FL_BackSpace, "\b");
  PressKey(*window_, FL_BackSpace, "\b");
  PressKey(*window_, FL_Delete);
  PressKey(*window_, 0xE4, "\xC3\xA4");
  EXPECT_EQ("ab\xC3\xA4\n", log_->Text());
  // Escape and Tab belong to the window, not to the text.
  EXPECT_EQ(0, (Fl::e_keysym = FL_Escape, log_->handle(FL_KEYBOARD)));
  EXPECT_EQ(0, (Fl::e_keysym = FL_Tab, log_->handle(FL_KEYBOARD)));
}

TEST_F(LogBoxTest, APasteReachesTheText) {
  log_->AppendLine("a");
  const std::string pasted = "\xE4\r\nb";
  Fl::e_text = const_cast<char*>(pasted.c_str());
  Fl::e_length = static_cast<int>(pasted.size());
  EXPECT_EQ(1, log_->handle(FL_PASTE));
  EXPECT_EQ("a\n\xC3\xA4\nb\n", log_->Text());
  EXPECT_EQ((LogBox::Position{2, 1}), log_->caret());
}

TEST_F(LogBoxTest, TypingReplacesTheSelection) {
  log_->AppendLine("abc");
  log_->AppendLine("def");
  PressKey(*window_, FL_Up, "", FL_SHIFT);
  PressKey(*window_, 'x', "x");
  EXPECT_EQ("abc\nx\n", log_->Text());
  PressKey(*window_, FL_Home, "", FL_SHIFT);
  PressKey(*window_, FL_Up, "", FL_SHIFT);
  PressKey(*window_, FL_End, "", FL_SHIFT);
  PressKey(*window_, FL_Delete);
  EXPECT_EQ("abc\n", log_->Text());
  PressKey(*window_, 'e', "e");
  PressKey(*window_, 'a', "\x01", FL_CTRL);
  PressKey(*window_, FL_BackSpace, "\b");
  EXPECT_EQ("", log_->Text());
  log_->AppendLine("g");
  EXPECT_EQ("g\n", log_->Text());
}

TEST_F(LogBoxTest, LongLinesWrapAtBlanksWithinTheBox) {
  const std::string line =
      "A: Schluessel=ein recht langer Wert, der in keine Zeile des Fensters "
      "passt und darum umbrochen wird: Einhundertzweiundzwanzigtausendvier"
      "hundertunddreissigmalvierhundertzwanzigtausendfuenfhundertelf";
  log_->AppendLine(line);
  fl_font(FL_HELVETICA, 11);
  const int width = 401 - 8;
  std::vector<size_t> rows = WrapRows(line, width);
  ASSERT_GT(rows.size(), 2u);
  for (size_t k = 0; k < rows.size(); ++k) {
    size_t end = k + 1 < rows.size() ? rows[k + 1] : line.size();
    std::string row = line.substr(rows[k], end - rows[k]);
    while (!row.empty() && row.back() == ' ') row.pop_back();
    EXPECT_LE(TextWidth(row), width) << row;
    // Breaks come after a blank, unless the word alone is too wide.
    if (k + 1 < rows.size() && line[end - 1] != ' ') {
      EXPECT_EQ(std::string::npos, row.find(' ')) << row;
    }
  }
  // Each row of the line is a row of the box: Up walks them.
  PressKey(*window_, FL_Up);
  EXPECT_EQ((LogBox::Position{0, rows.back()}), log_->caret());
  for (size_t k = 1; k < rows.size(); ++k) PressKey(*window_, FL_Up);
  EXPECT_EQ((LogBox::Position{0, 0}), log_->caret());
}

TEST_F(LogBoxTest, TabsAdvanceToTheNextStopOfEightAverageCharacters) {
  fl_font(FL_HELVETICA, 11);
  const int stop =
      8 * static_cast<int>(
              fl_width("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") /
                  52 +
              0.5);
  ASSERT_EQ(stop, TabStopWidth());
  log_->AppendLine("a\tb");
  log_->AppendLine("b");
  log_->AppendLine("\t\tb");
  const int after_a = kTextLeft + TextWidth("a") + 1;
  const int b_alone = FirstDarkColumn(*window_, 1, kTextLeft);
  ASSERT_GE(b_alone, kTextLeft);
  // The TAB is white space up to the stop, and "b" begins at the stop.
  EXPECT_EQ(b_alone + stop, FirstDarkColumn(*window_, 0, after_a));
  EXPECT_EQ(b_alone + 2 * stop, FirstDarkColumn(*window_, 2, kTextLeft));

  // A click on the left half of the TAB's room puts the caret before it,
  // on the right half after it; a selection covers its whole room.
  struct Click {
    int x;
    size_t offset;
  };
  const Click kClicks[] = {{after_a + 2, 1},
                           {kTextLeft + stop - 2, 2},
                           {kTextLeft + stop + TextWidth("b") - 1, 3}};
  for (const Click& c : kClicks) {
    ClickAt(*window_, c.x, kTextTop + 2);
    EXPECT_EQ((LogBox::Position{0, c.offset}), log_->caret()) << c.x;
  }
  ClickAt(*window_, after_a + 2, kTextTop + 2);
  PressKey(*window_, FL_End, "", FL_SHIFT);
  std::string selected = testing_support::Pixels(*window_, kTextLeft + stop - 2,
                                                 kTextTop + 1, 1, 1);
  EXPECT_EQ(std::string("\x00\x00\x80", 3), selected);

  // Rows break after a TAB, as late as the width allows.
  std::string line;
  for (int i = 0; i < 40; ++i) line += "x\t";
  const int width = 401 - 8;
  std::vector<size_t> rows = WrapRows(line, width);
  ASSERT_GT(rows.size(), 2u);
  for (size_t k = 0; k + 1 < rows.size(); ++k) {
    std::string row = line.substr(rows[k], rows[k + 1] - rows[k]);
    EXPECT_EQ('\t', row.back()) << k;
    EXPECT_LE(RowWidth(row.substr(0, row.size() - 1)), width) << k;
    EXPECT_GT(RowWidth(row + "x"), width) << k;
  }
}

TEST_F(LogBoxTest, KeysWithAltTypeAndEditNothing) {
  struct Case {
    const char* label;
    int key;
    const char* text;
    int state;
    const char* log;
  };
  const Case kCases[] = {
      {"Alt+letter", 'a', "a", FL_ALT, "xy\nz\n"},
      {"Alt+Shift+letter", 'a', "A", FL_ALT | FL_SHIFT, "xy\nz\n"},
      {"Alt+Enter", FL_Enter, "\r", FL_ALT, "xy\nz\n"},
      {"Alt+BackSpace", FL_BackSpace, "\b", FL_ALT, "xy\nz\n"},
      {"Ctrl+letter", 'b', "\x02", FL_CTRL, "xy\nz\n"},
      {"letter", 'a', "a", 0, "xy\nza\n"},
      {"BackSpace", FL_BackSpace, "\b", 0, "xy\n"},
  };
  for (const Case& c : kCases) {
    log_->ClearText();
    log_->AppendLine("xy");
    PressKey(*window_, 'z', "z");
    PressKey(*window_, c.key, c.text, c.state);
    EXPECT_EQ(c.log, log_->Text()) << c.label;
  }
}

TEST_F(LogBoxTest, EachKeyOfTheTableReachesTheText) {
  struct Key {
    int key;
    const char* text;
    int state;
  };
  struct Case {
    const char* label;
    std::vector<Key> keys;  // after "abc" and "def" were appended
    const char* log;
    LogBox::Position caret;
  };
  const Key kUp{FL_Up, "", 0};
  const Case kCases[] = {
      {"Left", {{FL_Left, "", 0}}, "abc\ndef\n", {1, 3}},
      {"Ctrl+Left", {{FL_Left, "", FL_CTRL}}, "abc\ndef\n", {1, 3}},
      {"Right", {kUp, {FL_Right, "", 0}}, "abc\ndef\n", {1, 1}},
      {"Up", {kUp, kUp}, "abc\ndef\n", {0, 0}},
      {"Down", {kUp, kUp, {FL_Down, "", 0}}, "abc\ndef\n", {1, 0}},
      {"Page Up", {{FL_Page_Up, "", 0}}, "abc\ndef\n", {0, 0}},
      {"Page Down",
       {{FL_Page_Up, "", 0}, {FL_Page_Down, "", 0}},
       "abc\ndef\n",
       {2, 0}},
      {"End", {kUp, {FL_End, "", 0}}, "abc\ndef\n", {1, 3}},
      {"Home", {kUp, {FL_End, "", 0}, {FL_Home, "", 0}}, "abc\ndef\n", {1, 0}},
      {"Ctrl+Home", {{FL_Home, "", FL_CTRL}}, "abc\ndef\n", {0, 0}},
      {"Ctrl+End",
       {{FL_Home, "", FL_CTRL}, {FL_End, "", FL_CTRL}},
       "abc\ndef\n",
       {2, 0}},
      {"Enter", {{FL_Enter, "\r", 0}}, "abc\ndef\n\n", {3, 0}},
      {"Enter on the keypad", {{FL_KP_Enter, "\r", 0}}, "abc\ndef\n\n", {3, 0}},
      {"BackSpace", {{FL_BackSpace, "\b", 0}}, "abc\ndef\n", {1, 3}},
      {"Delete", {kUp, {FL_Delete, "", 0}}, "abc\nef\n", {1, 0}},
      {"Ctrl+A", {{'a', "\x01", FL_CTRL}, {FL_BackSpace, "\b", 0}}, "", {0, 0}},
      {"Ctrl+C and Ctrl+V",
       {{FL_Up, "", FL_SHIFT},
        {'c', "\x03", FL_CTRL},
        {FL_End, "", FL_CTRL},
        {'v', "\x16", FL_CTRL}},
       "abc\ndef\ndef\n",
       {3, 0}},
      {"Ctrl+X",
       {{FL_Up, "", FL_SHIFT}, {'x', "\x18", FL_CTRL}},
       "abc\n",
       {1, 0}},
      {"Ctrl+X and Ctrl+V",
       {{FL_Up, "", FL_SHIFT},
        {'x', "\x18", FL_CTRL},
        {'v', "\x16", FL_CTRL},
        {'v', "\x16", FL_CTRL}},
       "abc\ndef\ndef\n",
       {3, 0}},
  };
  for (const Case& c : kCases) {
    log_->ClearText();
    log_->AppendLine("abc");
    log_->AppendLine("def");
    for (const Key& key : c.keys)
      PressKey(*window_, key.key, key.text, key.state);
    EXPECT_EQ(c.log, log_->Text()) << c.label;
    EXPECT_EQ(c.caret, log_->caret()) << c.label;
  }
}

TEST_F(LogBoxTest, TheWheelStopsWhereTheKeysStop) {
  struct Case {
    const char* label;
    int lines;
  };
  const Case kCases[] = {{"more rows than fit", 200}, {"fewer", 3}};
  for (const Case& c : kCases) {
    log_->ClearText();
    for (int i = 0; i < c.lines; ++i)
      log_->AppendLine("Zeile " + std::to_string(i));
    PressKey(*window_, FL_End, "", FL_CTRL);
    LogBox::Position by_keys = log_->top();
    PressKey(*window_, FL_Home, "", FL_CTRL);
    ASSERT_EQ((LogBox::Position{0, 0}), log_->top()) << c.label;
    for (int i = 0; i < c.lines; ++i) TurnWheel(*window_, 200, 150, 1);
    EXPECT_EQ(by_keys, log_->top()) << c.label;
    for (int i = 0; i < c.lines; ++i) TurnWheel(*window_, 200, 150, -1);
    EXPECT_EQ((LogBox::Position{0, 0}), log_->top()) << c.label;
  }
}

}  // namespace
}  // namespace widgets
