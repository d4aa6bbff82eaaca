#include "widgets/log_text.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace widgets {

// Positions show as line and offset when a test fails.
void PrintTo(const LogText::Position& p, std::ostream* out) {
  *out << "{" << p.line << ", " << p.offset << "}";
}

namespace {

using Position = LogText::Position;

// A view in a fixed-width face: every character (a TAB too) is 10 pixels
// wide, and a row holds at most `columns` characters, broken between any
// two of them.
class FixedView : public LogView {
 public:
  FixedView(size_t columns, int visible_rows)
      : columns_(columns), visible_rows_(visible_rows) {}

  std::vector<size_t> Rows(std::string_view line) const override {
    std::vector<size_t> starts{0};
    size_t in_row = 0;
    for (size_t i = 0; i < line.size(); ++i) {
      if (IsContinuation(line[i])) continue;
      if (in_row == columns_) {
        starts.push_back(i);
        in_row = 0;
      }
      ++in_row;
    }
    return starts;
  }
  int Width(std::string_view row) const override {
    int width = 0;
    for (char c : row)
      if (!IsContinuation(c)) width += 10;
    return width;
  }
  size_t OffsetAt(std::string_view row, int x) const override {
    int left = 0;
    for (size_t i = 0; i < row.size(); ++i) {
      if (IsContinuation(row[i])) continue;
      if (x < left + 5) return i;
      left += 10;
    }
    return row.size();
  }
  int VisibleRows() const override { return visible_rows_; }
  void Changed() override { ++changes; }

  int changes = 0;

 private:
  static bool IsContinuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
  }

  size_t columns_;
  int visible_rows_;
};

class LogTextTest : public ::testing::Test {
 protected:
  // "Zeile 0" to "Zeile <count - 1>", and the caret at the start.
  void AppendLinesAndGoToTheStart(int count) {
    for (int i = 0; i < count; ++i)
      text_.AppendLine("Zeile " + std::to_string(i));
    text_.MoveToStart(false);
  }

  FixedView view_{10, 3};
  LogText text_{view_};
};

TEST_F(LogTextTest, AppendsEachTextBelowTheLastLine) {
  struct Case {
    const char* label;
    const char* typed;  // before the appends
    std::vector<std::string> appended;
    std::string text;
    size_t caret_line;  // the caret ends on the empty line after the text
  };
  const Case kCases[] = {
      {"one line", "", {"a"}, "a\n", 1},
      {"two lines", "", {"a", "b"}, "a\nb\n", 2},
      {"empty line", "", {"a", "", "b"}, "a\n\nb\n", 3},
      {"CR LF breaks", "", {"a\r\nb", "c\r\n"}, "a\nb\nc\n\n", 4},
      {"a lone CR or LF does not: it shows as \\r or \\n",
       "",
       {"a\rb\nc\n\r", "\r\r\n\n"},
       "a\\rb\\nc\\n\\r\n\\r\n\\n\n",
       3},
      {"typed without a break", "xy", {"z"}, "xy\nz\n", 2},
      {"typed with a break", "xy\r", {"z"}, "xy\nz\n", 2},
      {"Windows-1252 bytes",
       "",
       {"\xC4nderung \x80"},
       "\xC3\x84nderung \xE2\x82\xAC\n",
       1},
      {"UTF-8 stays", "", {"\xC3\xA4"}, "\xC3\xA4\n", 1},
  };
  for (const Case& c : kCases) {
    text_.Clear();
    for (const char* key = c.typed; *key; ++key)
      text_.Insert(std::string(1, *key));
    for (const std::string& line : c.appended) text_.AppendLine(line);
    EXPECT_EQ(c.text, text_.Text()) << c.label;
    EXPECT_EQ((Position{c.caret_line, 0}), text_.caret()) << c.label;
  }
}

TEST_F(LogTextTest, PastedBytesThatAreNotUtf8AreWindows1252Letters) {
  struct Case {
    const char* label;
    std::string pasted;
    std::string text;
    std::vector<size_t> stops;  // the caret's offsets, stepping left
  };
  const Case kCases[] = {
      {"Windows-1252",
       "\xE4\xF6\xFC",
       "\xC3\xA4\xC3\xB6\xC3\xBC\n",
       {6, 4, 2, 0}},
      {"UTF-8 stays", "\xC3\xA4x", "\xC3\xA4x\n", {3, 2, 0}},
      {"both", "\x80\xE2\x82\xAC", "\xE2\x82\xAC\xE2\x82\xAC\n", {6, 3, 0}},
      {"a lead byte cut short",
       "\xE2\x82x",
       "\xC3\xA2\xE2\x80\x9Ax\n",
       {6, 5, 2, 0}},
  };
  for (const Case& c : kCases) {
    text_.Clear();
    text_.Insert(c.pasted);
    EXPECT_EQ(c.text, text_.Text()) << c.label;
    for (size_t stop : c.stops) {
      EXPECT_EQ((Position{0, stop}), text_.caret()) << c.label;
      text_.MoveLeft(false);
    }
  }
}

TEST_F(LogTextTest, EveryLineBreakTypedOrPastedBreaksTheLine) {
  text_.Insert("a\r\nb\rc\nd");
  EXPECT_EQ("a\nb\nc\nd\n", text_.Text());
  EXPECT_EQ((Position{3, 1}), text_.caret());
  text_.MoveToStart(false);
  text_.Insert("\n");
  EXPECT_EQ("\na\nb\nc\nd\n", text_.Text());
  EXPECT_EQ((Position{1, 0}), text_.caret());
}

TEST_F(LogTextTest, LeftAndRightStepOverCharactersAndLineBreaks) {
  text_.AppendLine("a\xC3\xA4");
  text_.AppendLine("b");
  // From the end of the text back to its start, and forward again.
  const Position kStops[] = {{2, 0}, {1, 1}, {1, 0}, {0, 3},
                             {0, 1}, {0, 0}, {0, 0}};
  for (const Position& stop : kStops) {
    EXPECT_EQ(stop, text_.caret());
    text_.MoveLeft(false);
  }
  const Position kForward[] = {{0, 1}, {0, 3}, {1, 0}, {1, 1}, {2, 0}, {2, 0}};
  for (const Position& stop : kForward) {
    text_.MoveRight(false);
    EXPECT_EQ(stop, text_.caret());
  }
}

TEST_F(LogTextTest, LeftAndRightWithoutShiftEndTheSelectionAtItsSide) {
  text_.AppendLine("abcdef");
  text_.MoveTo({0, 2}, false);
  text_.MoveTo({0, 4}, true);
  EXPECT_EQ("cd", text_.Selected());
  text_.MoveLeft(false);
  EXPECT_EQ((Position{0, 2}), text_.caret());
  EXPECT_FALSE(text_.HasSelection());

  text_.MoveTo({0, 4}, true);
  text_.MoveRight(false);
  EXPECT_EQ((Position{0, 4}), text_.caret());
  EXPECT_FALSE(text_.HasSelection());

  // With Shift they move the caret end of the selection.
  text_.MoveLeft(true);
  text_.MoveLeft(true);
  EXPECT_EQ((Position{0, 2}), text_.caret());
  EXPECT_EQ("cd", text_.Selected());
  text_.MoveRight(true);
  EXPECT_EQ("d", text_.Selected());
}

TEST_F(LogTextTest, UpAndDownWalkTheRowsOfWrappedLinesAndKeepTheColumn) {
  // Rows of ten characters: "0123456789", "abcdefghij", "klm"; then "xy".
  text_.AppendLine("0123456789abcdefghijklm");
  text_.AppendLine("xy");
  text_.MoveToStart(false);
  text_.MoveRight(false);
  text_.MoveRight(false);
  text_.MoveRight(false);
  text_.MoveRight(false);
  const Position kDown[] = {{0, 14}, {0, 23}, {1, 2}, {2, 0}, {2, 0}};
  for (const Position& stop : kDown) {
    text_.MoveDown(false);
    EXPECT_EQ(stop, text_.caret());
  }
  // Back up: the column the walk started in, or the row's end where the
  // row is shorter.
  const Position kUp[] = {{1, 2}, {0, 23}, {0, 14}, {0, 4}, {0, 4}};
  for (const Position& stop : kUp) {
    text_.MoveUp(false);
    EXPECT_EQ(stop, text_.caret());
  }
}

TEST_F(LogTextTest, HomeAndEndGoToTheEndsOfTheRow) {
  text_.AppendLine("0123456789abcdefghijklm");
  text_.MoveTo({0, 13}, false);
  text_.MoveToRowStart(false);
  EXPECT_EQ((Position{0, 10}), text_.caret());
  // The end of a wrapped row is the start of the next: End stays before
  // its last character.
  text_.MoveToRowEnd(false);
  EXPECT_EQ((Position{0, 19}), text_.caret());
  text_.MoveTo({0, 21}, false);
  text_.MoveToRowEnd(false);
  EXPECT_EQ((Position{0, 23}), text_.caret());
  text_.MoveToRowStart(true);
  EXPECT_EQ("klm", text_.Selected());
  text_.MoveToEnd(false);
  EXPECT_EQ((Position{1, 0}), text_.caret());
  text_.MoveToStart(true);
  EXPECT_EQ("0123456789abcdefghijklm\n", text_.Selected());
}

TEST_F(LogTextTest, TheViewFollowsTheCaretAndPagesMoveAllRowsButOne) {
  // Three rows fit the view.
  for (int i = 0; i < 10; ++i) text_.AppendLine("Zeile " + std::to_string(i));
  // The empty line after the last is the last row in view.
  EXPECT_EQ((Position{8, 0}), text_.top());
  text_.MovePageUp(false);
  EXPECT_EQ((Position{8, 0}), text_.caret());
  EXPECT_EQ((Position{8, 0}), text_.top());
  text_.MovePageUp(false);
  EXPECT_EQ((Position{6, 0}), text_.caret());
  EXPECT_EQ((Position{6, 0}), text_.top());
  text_.MovePageDown(true);
  EXPECT_EQ((Position{8, 0}), text_.caret());
  EXPECT_EQ("Zeile 6\nZeile 7\n", text_.Selected());
  EXPECT_EQ((Position{6, 0}), text_.top());
  text_.MoveDown(false);
  EXPECT_EQ((Position{7, 0}), text_.top());
  text_.MoveToStart(false);
  EXPECT_EQ((Position{0, 0}), text_.top());
}

TEST_F(LogTextTest, ScrollingStopsWhereTheKeysStop) {
  AppendLinesAndGoToTheStart(6);
  ASSERT_EQ((Position{0, 0}), text_.top());
  text_.Scroll(2);
  EXPECT_EQ((Position{2, 0}), text_.top());
  // The last row, the empty line after the text, at the bottom.
  text_.Scroll(30);
  EXPECT_EQ((Position{4, 0}), text_.top());
  text_.Scroll(-3);
  EXPECT_EQ((Position{1, 0}), text_.top());
  text_.Scroll(-30);
  EXPECT_EQ((Position{0, 0}), text_.top());
  // Scrolling leaves the caret where it is.
  EXPECT_EQ((Position{0, 0}), text_.caret());

  // Rows of a wrapped line scroll one by one; with all rows in view there
  // is nothing to scroll.
  text_.Clear();
  text_.AppendLine("0123456789abcdefghij0123456789");
  EXPECT_EQ((Position{0, 10}), text_.top());
  text_.Scroll(-1);
  EXPECT_EQ((Position{0, 0}), text_.top());
  text_.Scroll(5);
  EXPECT_EQ((Position{0, 10}), text_.top());
  text_.Clear();
  text_.AppendLine("a");
  text_.Scroll(5);
  EXPECT_EQ((Position{0, 0}), text_.top());
}

TEST_F(LogTextTest, APointInTheViewIsTheNearestCharacterOfItsRow) {
  text_.AppendLine("0123456789abc");
  text_.AppendLine("xy");
  text_.MoveToStart(false);
  struct Case {
    int row;
    int x;
    Position at;
  };
  const Case kCases[] = {
      {0, 0, {0, 0}},   {0, 4, {0, 0}},   {0, 5, {0, 1}},    {0, 24, {0, 2}},
      {0, 95, {0, 9}},  {0, 300, {0, 9}}, {1, 300, {0, 13}}, {2, 11, {1, 1}},
      {2, 300, {1, 2}}, {9, 300, {2, 0}}, {-1, -20, {0, 0}},
  };
  for (const Case& c : kCases)
    EXPECT_EQ(c.at, text_.PositionAt(c.row, c.x)) << c.row << " " << c.x;
  // Rows count from the top row in view.
  text_.Scroll(1);
  EXPECT_EQ((Position{1, 1}), text_.PositionAt(1, 11));
}

TEST_F(LogTextTest, TypingReplacesTheSelectionAndDeletingTakesItFirst) {
  text_.AppendLine("abc");
  text_.AppendLine("def");
  text_.MoveUp(true);
  text_.Insert("x");
  EXPECT_EQ("abc\nx\n", text_.Text());
  text_.MoveToRowStart(true);
  text_.MoveUp(true);
  text_.MoveToRowEnd(true);
  text_.DeleteForward();
  EXPECT_EQ("abc\n", text_.Text());
  text_.Insert("e");
  text_.SelectAll();
  EXPECT_EQ("abce", text_.Selected());
  text_.DeleteBackward();
  EXPECT_EQ("", text_.Text());
  text_.AppendLine("g");
  EXPECT_EQ("g\n", text_.Text());

  // Without a selection: the character before or after the caret, a line
  // break too.
  text_.Insert("hi");
  text_.MoveLeft(false);
  text_.DeleteBackward();
  EXPECT_EQ("g\ni\n", text_.Text());
  text_.DeleteBackward();
  EXPECT_EQ("gi\n", text_.Text());
  text_.DeleteForward();
  text_.DeleteForward();
  EXPECT_EQ("g\n", text_.Text());
  text_.MoveToStart(false);
  text_.DeleteBackward();
  EXPECT_EQ("g\n", text_.Text());
  EXPECT_FALSE(text_.DeleteSelection());
}

TEST_F(LogTextTest, SelectingAllLeavesTheViewWhereItIs) {
  AppendLinesAndGoToTheStart(6);
  ASSERT_EQ((Position{0, 0}), text_.top());
  text_.SelectAll();
  EXPECT_EQ((Position{6, 0}), text_.caret());
  EXPECT_EQ((Position{0, 0}), text_.SelectionStart());
  EXPECT_EQ((Position{0, 0}), text_.top());
}

TEST_F(LogTextTest, EveryChangeReachesTheView) {
  const struct {
    const char* label;
    void (*change)(LogText&);
  } kChanges[] = {
      {"append", [](LogText& t) { t.AppendLine("a"); }},
      {"clear", [](LogText& t) { t.Clear(); }},
      {"type", [](LogText& t) { t.Insert("b"); }},
      {"move", [](LogText& t) { t.MoveLeft(false); }},
      {"select all", [](LogText& t) { t.SelectAll(); }},
      {"delete", [](LogText& t) { t.DeleteBackward(); }},
      {"scroll", [](LogText& t) { t.Scroll(1); }},
  };
  for (const auto& c : kChanges) {
    int before = view_.changes;
    c.change(text_);
    EXPECT_LT(before, view_.changes) << c.label;
  }
}

}  // namespace
}  // namespace widgets
