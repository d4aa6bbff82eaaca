/*
 * Narrows one view of the line step by step, so the key part is good only while the line's bytes
 * are.
 */
#include "engine/key_part.h"

#include "engine/text.h"

namespace engine {

std::string_view KeyPartOf(std::string_view line) {
  std::string_view part = Trim(line);
  size_t hash = part.find('#');
  if (hash != std::string_view::npos) part = TrimRight(part.substr(0, hash));
  // A line that starts with "=" gives the empty text.
  size_t equals = part.find('=');
  if (equals != std::string_view::npos)
    part = TrimRight(part.substr(0, equals));
  return part;
}

}  // namespace engine
