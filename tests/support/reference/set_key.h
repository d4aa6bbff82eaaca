// Setting a key, the reference way: plain scans over a line list, the
// behaviour the engine that runs (engine/indexed_set_key.h) is held against.
// Makes sure that at or below an anchor line a key line carries a value. A
// missing key is added directly under the anchor; a key line with another
// value is kept as a comment ("# " before it) and followed by the new line,
// so the file holds its own history. Each change appends one line to the
// log: "A: " (added) or "M: " (modified) and the new line.

#ifndef TESTS_SUPPORT_REFERENCE_SET_KEY_H_
#define TESTS_SUPPORT_REFERENCE_SET_KEY_H_

#include <string_view>

#include "engine/run_log.h"
#include "tests/support/reference/working_lines.h"

namespace engine::reference {

// `section` and `key` are not empty. Returns whether `lines` changed;
// nothing changes when the anchor is missing, when the key line holds no
// "=", or when it already reads the same.
bool SetKeyValue(WorkingLines& lines, RunLog& log, std::string_view section,
                 std::string_view key, std::string_view value);

}  // namespace engine::reference

#endif  // TESTS_SUPPORT_REFERENCE_SET_KEY_H_
