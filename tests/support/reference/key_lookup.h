// The reference search for a line by its key part: a plain scan of the line
// list, which the indexed engine must match. Cannot fail.

#ifndef TESTS_SUPPORT_REFERENCE_KEY_LOOKUP_H_
#define TESTS_SUPPORT_REFERENCE_KEY_LOOKUP_H_

#include <string_view>

#include "tests/support/reference/working_lines.h"

namespace engine::reference {

// The index of the first line at or after `start` whose key part (KeyPartOf)
// equals `key` byte for byte, or -1. The search runs to the end of the list,
// past any section header. An empty `key` is never found.
LineIndex FindKeyLine(const WorkingLines& lines, LineIndex start,
                      std::string_view key);

}  // namespace engine::reference

#endif  // TESTS_SUPPORT_REFERENCE_KEY_LOOKUP_H_
