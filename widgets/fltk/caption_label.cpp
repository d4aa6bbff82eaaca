#include "widgets/fltk/caption_label.h"

#include <FL/fl_draw.H>

#include <string_view>
#include <vector>

#include "platform/display_text.h"
#include "widgets/characters.h"
#include "widgets/fltk/look.h"
#include "widgets/fltk/text_rows.h"

namespace widgets {
namespace {

constexpr std::string_view kEllipsis = "\xE2\x80\xA6";
// Narrower than FLTK's tooltips wrap.
constexpr int kTooltipRow = 380;

// As much of the end of `text` as fits in `room` behind the ellipsis, in
// the current font (all of `text` when it fits as it is). Underlines move
// with their characters; those cut off go.
ShortcutText EndThatFits(const ShortcutText& text, int room) {
  if (TextWidth(text.shown) <= room) return text;
  std::string_view whole(text.shown);
  std::vector<size_t> starts;  // of the characters, and the end
  for (size_t i = 0; i < whole.size(); i += CharacterLength(whole, i))
    starts.push_back(i);
  starts.push_back(whole.size());
  auto with_ellipsis = [&](size_t start) {
    std::string result(kEllipsis);
    result += whole.substr(start);
    return result;
  };
  // The ends get narrower as they start later: the first that fits.
  size_t low = 0, high = starts.size() - 1;
  while (low < high) {
    size_t middle = (low + high) / 2;
    if (TextWidth(with_ellipsis(starts[middle])) <= room)
      high = middle;
    else
      low = middle + 1;
  }
  size_t cut = starts[low];
  ShortcutText end;
  end.shown = with_ellipsis(cut);
  for (const ShortcutText::Range& range : text.underlined)
    if (range.begin >= cut)
      end.underlined.push_back({range.begin - cut + kEllipsis.size(),
                                range.end - cut + kEllipsis.size()});
  return end;
}

// `text` as FLTK's tooltip draws it, in the current font: in rows no wider
// than kTooltipRow (a path has few blanks to break at), and with "@"
// doubled, since a single one starts a symbol there.
std::string TooltipText(std::string_view text) {
  std::vector<size_t> rows = WrapRows(text, kTooltipRow);
  std::string result;
  for (size_t k = 0; k < rows.size(); ++k) {
    if (k > 0) result += '\n';
    size_t end = k + 1 < rows.size() ? rows[k + 1] : text.size();
    for (char c : text.substr(rows[k], end - rows[k])) {
      if (c == '@') result += '@';
      result += c;
    }
  }
  return result;
}

}  // namespace

CaptionLabel::CaptionLabel(int x, int y, int room, const std::string& caption)
    : Fl_Widget(x, y, 1, kTextHeight), room_(room) {
  SetCaption(caption);
}

void CaptionLabel::SetCaption(const std::string& caption) {
  caption_ = caption;
  shown_ = ParseShortcutText(caption);
  fl_font(kFace, kFaceSize);
  drawn_ = EndThatFits(shown_, room_);
  size(TextWidth(drawn_.shown), kTextHeight);
  bool cut = drawn_.shown != shown_.shown;
  bool marked = caption.find('&') != std::string::npos;
  std::string whole;
  if (cut || marked) platform::AppendDisplayLine(caption, whole);
  tooltip_ = cut || marked ? TooltipText(whole) : "";
  tooltip(cut || marked ? tooltip_.c_str() : nullptr);
  // The old text may have been longer: the face behind it is drawn anew.
  if (parent()) parent()->redraw();
}

int CaptionLabel::handle(int event) {
  // The pointer over a label with a tooltip belongs to the label, so that
  // FLTK shows the tooltip.
  if (tooltip() != nullptr &&
      (event == FL_ENTER || event == FL_MOVE || event == FL_LEAVE))
    return 1;
  return Fl_Widget::handle(event);
}

void CaptionLabel::draw() {
  fl_font(kFace, kFaceSize);
  fl_color(kWindowText);
  const std::string& text = drawn_.shown;
  int baseline = y() + RowBaseline();
  fl_draw(text.data(), static_cast<int>(text.size()), x(), baseline);
  std::string_view view(text);
  for (const ShortcutText::Range& range : drawn_.underlined) {
    int left = x() + TextWidth(view.substr(0, range.begin));
    int right = x() + TextWidth(view.substr(0, range.end));
    fl_xyline(left, baseline + 1, right - 1);
  }
}

}  // namespace widgets
