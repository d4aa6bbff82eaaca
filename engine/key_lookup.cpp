/*
 * Cuts lines down to their key parts and scans a line list front to back for one of them, so a
 * search costs time linear in the lines it passes.
 */
#include "engine/key_lookup.h"

#include "engine/text.h"

namespace engine {

std::string_view KeyPartOf(std::string_view line) {
  std::string_view part = Trim(line);
  // Whichever of "#" and "=" stands first ends the part: 'a # b=c' and 'a=b # c' both give 'a'.
  size_t hash = part.find('#');
  if (hash != std::string_view::npos) part = TrimRight(part.substr(0, hash));
  size_t equals = part.find('=');
  if (equals != std::string_view::npos)
    part = TrimRight(part.substr(0, equals));
  return part;
}

LineIndex FindKeyLine(const WorkingLines& lines, LineIndex start,
                      std::string_view key) {
  // A negative start, such as the -1 of a search that failed, finds nothing instead of being used
  // as an index.
  if (key.empty() || start < 0) return -1;
  for (LineIndex i = start; i < lines.Count(); ++i) {
    std::string_view line = lines.Get(i);
    // The substring test only saves working out key parts that cannot match.
    if (line.find(key) != std::string_view::npos && KeyPartOf(line) == key)
      return i;
  }
  return -1;
}

}  // namespace engine
