// Key part: the text by which a line is found. Cannot fail.

#ifndef ENGINE_KEY_PART_H_
#define ENGINE_KEY_PART_H_

#include <string_view>

#include "engine/line_breaks.h"
#include "engine/text.h"

namespace engine {

// The trimmed line, cut before its first "#" and then before its first "=",
// each time without the blanks before the cut. '  Port = 80 # web' gives
// 'Port', '[Net]' gives '[Net]', '# Port=1' gives the empty text.
std::string_view KeyPartOf(std::string_view line);

// Calls `each(line, key_part)` with every line of `text` as ForEachLine cuts
// them and its key part as KeyPartOf gives it, reading each byte once: for
// the index of a large file, whose every line needs both.
template <typename Each>
void ForEachLineAndKeyPart(std::string_view text, Each each);

// The same for a text that holds no NUL (TextBeforeNul cut it already), so
// that a large text is not searched for one again.
template <typename Each>
void ForEachLineAndKeyPartBeforeNul(std::string_view text, Each each) {
  const char* data = text.data();
  const size_t size = text.size();
  size_t start = 0;
  while (start < size) {
    size_t first = start;
    while (first < size && IsTrimmed(data[first]) && !IsBreak(data[first]))
      ++first;
    size_t stop;
    size_t end = FindKeyEndAndBreak(data, first, size, &stop);
    size_t key_end = stop;
    while (key_end > first && IsTrimmed(data[key_end - 1])) --key_end;
    each(std::string_view(data + start, end - start),
         std::string_view(data + first, key_end - first));
    if (end == size) return;
    start = AfterBreak(data, end, size);
  }
}

template <typename Each>
void ForEachLineAndKeyPart(std::string_view text, Each each) {
  ForEachLineAndKeyPartBeforeNul(TextBeforeNul(text), each);
}

}  // namespace engine

#endif  // ENGINE_KEY_PART_H_
