// Shortcut text: how a caption with "&" marks shows. A single "&" is not
// shown and marks the character after it (drawn underlined); "&&" shows
// one "&"; an "&" at the very end shows nothing. The caption itself is
// never changed: this only says what to draw.

#ifndef WIDGETS_FLTK_SHORTCUT_TEXT_H_
#define WIDGETS_FLTK_SHORTCUT_TEXT_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace widgets {

struct ShortcutText {
  std::string shown;  // display text (UTF-8) without the marks
  // Byte ranges [begin, end) of `shown` to underline, in order.
  struct Range {
    size_t begin;
    size_t end;
  };
  std::vector<Range> underlined;
};

// `caption` holds the program's bytes; `shown` is their display text as
// one line (platform::AppendDisplayLine: a CR or LF shows as "\r" or "\n").
ShortcutText ParseShortcutText(std::string_view caption);

}  // namespace widgets

#endif  // WIDGETS_FLTK_SHORTCUT_TEXT_H_
