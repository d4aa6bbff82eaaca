#include "widgets/fltk/shortcut_text.h"

#include "platform/display_text.h"

namespace widgets {

ShortcutText ParseShortcutText(std::string_view caption) {
  ShortcutText result;
  result.shown.reserve(caption.size());
  size_t start = 0;  // of the bytes not yet converted
  for (size_t i = 0; i < caption.size(); ++i) {
    if (caption[i] != '&') continue;
    platform::AppendDisplayLine(caption.substr(start, i - start), result.shown);
    start = i + 1;
    if (i + 1 == caption.size()) break;
    if (caption[i + 1] == '&') {
      result.shown += '&';
      start = i + 2;
      ++i;
      continue;
    }
    // The marked character: one display character, which is a whole UTF-8
    // sequence when the bytes form one and a single byte otherwise.
    std::string marked = platform::DisplayText(caption.substr(i + 1, 4));
    size_t bytes = 1;
    unsigned char lead = static_cast<unsigned char>(marked[0]);
    size_t marked_length = lead < 0x80   ? 1
                           : lead < 0xE0 ? 2
                           : lead < 0xF0 ? 3
                                         : 4;
    // How many caption bytes make that character: as many as it has in
    // UTF-8 when the caption holds it as UTF-8, else one.
    if (caption.compare(i + 1, marked_length, marked, 0, marked_length) == 0)
      bytes = marked_length;
    size_t begin = result.shown.size();
    platform::AppendDisplayLine(caption.substr(i + 1, bytes), result.shown);
    result.underlined.push_back({begin, result.shown.size()});
    start = i + 1 + bytes;
    i += bytes;
  }
  if (start < caption.size())
    platform::AppendDisplayLine(caption.substr(start), result.shown);
  return result;
}

}  // namespace widgets
