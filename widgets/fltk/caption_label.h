// CaptionLabel: a line of text on the window's face that is exactly as
// wide as its text, with "&" marks shown as in ShortcutText.

#ifndef PLATFORM_FLTK_CAPTION_LABEL_H_
#define PLATFORM_FLTK_CAPTION_LABEL_H_

#include <FL/Fl_Widget.H>

#include <string>

#include "widgets/fltk/shortcut_text.h"

namespace widgets {

class CaptionLabel : public Fl_Widget {
 public:
  CaptionLabel(int x, int y, const std::string& caption);

  const std::string& caption() const { return caption_; }
  // Keeps the bytes of `caption` and sets the width to fit its text.
  void SetCaption(const std::string& caption);
  const ShortcutText& shown() const { return shown_; }

 protected:
  void draw() override;

 private:
  std::string caption_;
  ShortcutText shown_;
};

}  // namespace widgets

#endif  // PLATFORM_FLTK_CAPTION_LABEL_H_
