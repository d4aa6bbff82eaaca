// Look: the one font and the colours every drawn widget uses. A sans-serif
// face at 11 pixels stands in for the classic 8-point dialog font, in rows
// of that font's text height, 13 pixels (the face's own line height is
// 14, but its letters, accents and descenders fit 13); the background is
// the classic dialog face colour.

#ifndef WIDGETS_FLTK_LOOK_H_
#define WIDGETS_FLTK_LOOK_H_

#include <FL/Enumerations.H>

namespace widgets {

constexpr Fl_Font kFace = FL_HELVETICA;  // "sans" through fontconfig
constexpr Fl_Fontsize kFaceSize = 11;
constexpr unsigned char kDialogFace[3] = {212, 208, 200};
constexpr Fl_Color kWindowText = FL_BLACK;
constexpr Fl_Color kHighlight = 0x00008000;  // navy, as Fl_Color RGB
constexpr int kTextHeight = 13;

}  // namespace widgets

#endif  // WIDGETS_FLTK_LOOK_H_
