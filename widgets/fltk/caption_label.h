// CaptionLabel: a line of text on the window's face that is exactly as
// wide as its text, with "&" marks shown as in ShortcutText. A text wider
// than the label's room shows its end behind an ellipsis ("…"), so that a
// path keeps its file's name in sight. When the label does not show its
// caption whole and as it is (cut, or with an "&" taken for a mark), the
// label's tooltip shows it: every byte as display text, each "&" as it is,
// in the window's font and in rows. The caption keeps every byte either
// way.

#ifndef WIDGETS_FLTK_CAPTION_LABEL_H_
#define WIDGETS_FLTK_CAPTION_LABEL_H_

#include <FL/Fl_Widget.H>

#include <string>

#include "widgets/fltk/shortcut_text.h"

namespace widgets {

class CaptionLabel : public Fl_Widget {
 public:
  // `room`: the widest the label may grow.
  CaptionLabel(int x, int y, int room, const std::string& caption);

  const std::string& caption() const { return caption_; }
  // Keeps the bytes of `caption` and sets the width to fit its text, or
  // its end.
  void SetCaption(const std::string& caption);
  // The whole text, and what of it is drawn: the same, or its end behind
  // the ellipsis, with the underlines that are left.
  const ShortcutText& shown() const { return shown_; }
  const ShortcutText& drawn() const { return drawn_; }

  int handle(int event) override;

 protected:
  void draw() override;

 private:
  int room_;
  std::string caption_;
  ShortcutText shown_;
  ShortcutText drawn_;
  std::string tooltip_;  // the whole caption as FLTK's tooltip draws it
};

}  // namespace widgets

#endif  // WIDGETS_FLTK_CAPTION_LABEL_H_
