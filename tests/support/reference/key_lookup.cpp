#include "tests/support/reference/key_lookup.h"

#include "engine/key_part.h"

namespace engine::reference {

LineIndex FindKeyLine(const WorkingLines& lines, LineIndex start,
                      std::string_view key) {
  if (key.empty() || start < 0) return -1;
  for (LineIndex i = start; i < lines.Count(); ++i) {
    std::string_view line = lines.Get(i);
    // The substring test only saves working out key parts that cannot match.
    if (line.find(key) != std::string_view::npos && KeyPartOf(line) == key)
      return i;
  }
  return -1;
}

}  // namespace engine::reference
