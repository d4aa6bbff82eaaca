// Line breaks: how a text is cut into lines. A line ends at CR, at LF or at
// the pair CR LF; a break at the very end starts no further line; the first
// NUL byte ends the text. Every reader of lines cuts them here.

#ifndef ENGINE_LINE_BREAKS_H_
#define ENGINE_LINE_BREAKS_H_

#include <string_view>

namespace engine {

// Calls `each` with every line of `text` in order, as a view into `text`
// without its break.
template <typename Each>
void ForEachLine(std::string_view text, Each each) {
  size_t nul = text.find('\0');
  if (nul != std::string_view::npos) text = text.substr(0, nul);
  const char* data = text.data();
  size_t size = text.size();
  size_t start = 0;
  while (start < size) {
    size_t end = start;
    while (end < size && data[end] != '\n' && data[end] != '\r') ++end;
    each(std::string_view(data + start, end - start));
    if (end == size) return;
    start = end + 1;
    if (data[end] == '\r' && start < size && data[start] == '\n') ++start;
  }
}

}  // namespace engine

#endif  // ENGINE_LINE_BREAKS_H_
