#include "widgets/fltk/text_rows.h"

#include <FL/fl_draw.H>

#include <algorithm>
#include <cmath>

#include "widgets/characters.h"
#include "widgets/fltk/look.h"

namespace widgets {

int RowBaseline() { return kTextHeight - fl_descent(); }

int TextWidth(std::string_view text) {
  if (text.empty()) return 0;
  return static_cast<int>(fl_width(text.data(), static_cast<int>(text.size())) +
                          0.5);
}

int TabStopWidth() {
  // The average over the letters, as the classic dialog units take it.
  static constexpr char kLetters[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  int average = static_cast<int>(fl_width(kLetters, 52) / 52 + 0.5);
  return 8 * std::max(1, average);
}

namespace {

double NextTabStop(double x, int tab) {
  return (std::floor(x / tab) + 1) * tab;
}

// Calls `segment(begin, end, x)` for each stretch of the row without a
// TAB, with the x it starts at; returns the width of the whole row.
template <typename Segment>
double LayOutRow(std::string_view row, Segment&& segment) {
  int tab = TabStopWidth();
  double x = 0;
  size_t start = 0;
  for (size_t i = 0; i <= row.size(); ++i) {
    if (i < row.size() && row[i] != '\t') continue;
    if (i > start) {
      segment(start, i, x);
      x += fl_width(row.data() + start, static_cast<int>(i - start));
    }
    if (i < row.size()) x = NextTabStop(x, tab);
    start = i + 1;
  }
  return x;
}

}  // namespace

int RowWidth(std::string_view row) {
  return static_cast<int>(LayOutRow(row, [](size_t, size_t, double) {}) + 0.5);
}

void DrawRow(std::string_view row, size_t from, size_t to, int left,
             int baseline) {
  LayOutRow(row, [&](size_t begin, size_t end, double x) {
    size_t a = std::max(begin, from), b = std::min(end, to);
    if (a >= b) return;
    if (a > begin)
      x += fl_width(row.data() + begin, static_cast<int>(a - begin));
    fl_draw(row.data() + a, static_cast<int>(b - a),
            left + static_cast<int>(x + 0.5), baseline);
  });
}

std::vector<size_t> WrapRows(std::string_view line, int width) {
  std::vector<size_t> starts{0};
  int tab = TabStopWidth();
  size_t row = 0;          // start of the row being filled
  size_t after_blank = 0;  // where the row may break: after its last blank
  double x = 0;
  size_t i = 0;
  while (i < line.size()) {
    size_t length = CharacterLength(line, i);
    if (line[i] == ' ' || line[i] == '\t') {
      x = line[i] == ' ' ? x + fl_width(" ", 1) : NextTabStop(x, tab);
      i += length;
      after_blank = i;
      continue;
    }
    double w = fl_width(line.data() + i, static_cast<int>(length));
    if (x + w > width && i > row) {
      row = after_blank > row ? after_blank : i;
      starts.push_back(row);
      after_blank = row;
      x = LayOutRow(line.substr(row, i - row), [](size_t, size_t, double) {});
      continue;
    }
    x += w;
    i += length;
  }
  return starts;
}

}  // namespace widgets
