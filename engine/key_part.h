// Key part: the text by which a line is found. Cannot fail.

#ifndef ENGINE_KEY_PART_H_
#define ENGINE_KEY_PART_H_

#include <string_view>

namespace engine {

// The trimmed line, cut before its first "#" and then before its first "=",
// each time without the blanks before the cut. '  Port = 80 # web' gives
// 'Port', '[Net]' gives '[Net]', '# Port=1' gives the empty text.
std::string_view KeyPartOf(std::string_view line);

}  // namespace engine

#endif  // ENGINE_KEY_PART_H_
