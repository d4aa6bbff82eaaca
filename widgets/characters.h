// Characters of display text: the caret and the rows of a line step over
// whole UTF-8 characters, never into one. A byte that starts no character
// counts as a character of its own.

#ifndef WIDGETS_CHARACTERS_H_
#define WIDGETS_CHARACTERS_H_

#include <cstddef>
#include <string_view>

namespace widgets {

// The length in bytes of the UTF-8 character that starts at `line[at]`
// (1 for a byte that starts none), never past the end.
size_t CharacterLength(std::string_view line, size_t at);

// The offset of the character start before `at` (0 stays 0).
size_t PreviousCharacter(std::string_view line, size_t at);

}  // namespace widgets

#endif  // WIDGETS_CHARACTERS_H_
