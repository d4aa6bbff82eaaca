// Key lookup: the key part of an INI-style line, and the search for a line
// by its key part. Neither can fail.

#ifndef ENGINE_KEY_LOOKUP_H_
#define ENGINE_KEY_LOOKUP_H_

#include <string_view>

#include "engine/working_lines.h"

namespace engine {

// The trimmed line, cut before its first "#" and then before its first "=",
// each time without the blanks before the cut. '  Port = 80 # web' gives
// 'Port', '[Net]' gives '[Net]', '# Port=1' gives the empty text.
std::string_view KeyPartOf(std::string_view line);

// The index of the first line at or after `start` whose key part equals
// `key` byte for byte, or -1. The search runs to the end of the list, past
// any section header. An empty `key` is never found.
LineIndex FindKeyLine(const WorkingLines& lines, LineIndex start,
                      std::string_view key);

}  // namespace engine

#endif  // ENGINE_KEY_LOOKUP_H_
