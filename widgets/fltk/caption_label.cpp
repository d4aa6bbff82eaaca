#include "widgets/fltk/caption_label.h"

#include <FL/fl_draw.H>

#include <string_view>

#include "widgets/fltk/look.h"
#include "widgets/fltk/text_rows.h"

namespace widgets {

CaptionLabel::CaptionLabel(int x, int y, const std::string& caption)
    : Fl_Widget(x, y, 1, kTextHeight) {
  SetCaption(caption);
}

void CaptionLabel::SetCaption(const std::string& caption) {
  caption_ = caption;
  shown_ = ParseShortcutText(caption);
  fl_font(kFace, kFaceSize);
  size(TextWidth(shown_.shown), kTextHeight);
  // The old text may have been longer: the face behind it is drawn anew.
  if (parent()) parent()->redraw();
}

void CaptionLabel::draw() {
  fl_font(kFace, kFaceSize);
  fl_color(kWindowText);
  const std::string& text = shown_.shown;
  int baseline = y() + RowBaseline();
  fl_draw(text.data(), static_cast<int>(text.size()), x(), baseline);
  std::string_view view(text);
  for (const ShortcutText::Range& range : shown_.underlined) {
    int left = x() + TextWidth(view.substr(0, range.begin));
    int right = x() + TextWidth(view.substr(0, range.end));
    fl_xyline(left, baseline + 1, right - 1);
  }
}

}  // namespace widgets
