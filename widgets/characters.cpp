/*
 * Finds UTF-8 character borders: forwards from the lead byte's value, backwards by skipping
 * continuation bytes.
 */
#include "widgets/characters.h"

#include <algorithm>

namespace widgets {

size_t CharacterLength(std::string_view line, size_t at) {
  unsigned char lead = static_cast<unsigned char>(line[at]);
  size_t length = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  // A lone E2 at the end counts as 1 byte, not 3.
  return std::min(length, line.size() - at);
}

size_t PreviousCharacter(std::string_view line, size_t at) {
  if (at == 0) return 0;
  --at;
  while (at > 0 && (static_cast<unsigned char>(line[at]) & 0xC0) == 0x80) --at;
  return at;
}

}  // namespace widgets
