// Change list check: the lines of a change list that a run would skip, or
// apply otherwise than its writer most likely meant, each with a stable
// code and its text (platform/messages.h), in the order of the lines. A
// line empty after trimming, and a line without a TAB whose text starts
// with "#" (written as a comment), are what they look like and pass. (A
// text with a NUL byte is none: the file layer refuses to read it.)

#ifndef ENGINE_CHANGE_LIST_CHECK_H_
#define ENGINE_CHANGE_LIST_CHECK_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class ListProblemKind : std::uint8_t {
  kNoTab,             // "no_tab": skipped, no TAB
  kLeadingTab,        // "leading_tab": trimmed away, the fields move left
  kAnchorTrimmed,     // "anchor_trimmed": blanks before it, trimmed away
  kEmptyAnchor,       // "empty_anchor": skipped, the Section is empty
  kEmptyKey,          // "empty_key": skipped, the Key is empty
  kNoValue,           // "no_value": no TAB after the key, the value empty
  kAnchorNeverFound,  // "anchor_never_found": no key part can equal it
  kKeyNeverFound,     // "key_never_found": every run adds the key again
  kKeyTrimmed,        // "key_trimmed": trimming took the key's end
  kValueTab,          // "value_tab": the value holds a TAB
  kValueTrimmed,      // "value_trimmed": trimming took the value's end
};

std::string_view ListProblemCode(ListProblemKind kind);

struct ListProblem {
  std::int64_t line;  // from 1
  ListProblemKind kind;
  std::string text;  // UTF-8; the fields quoted as they are
};

// `text` is the change list as read, without its byte-order mark.
std::vector<ListProblem> CheckChangeList(std::string_view text);

}  // namespace engine

#endif  // ENGINE_CHANGE_LIST_CHECK_H_
