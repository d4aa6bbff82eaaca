// Setting a key on IndexedLines, the way a run does it: the rule for one
// change record (docs/ENGINE.md). Finds the anchor, the first line whose
// key part is `section`, and from it the first line whose key part is
// `key`. Without one, "key=value" (just "key" for an empty value) goes
// directly under the anchor; a key line with "=" whose value differs is
// commented out ("# " before it) and followed by its text up to the first
// "=" and `value`. Each change logs its mark ("A: " added, "M: " modified)
// and the new line.

#ifndef ENGINE_INDEXED_SET_KEY_H_
#define ENGINE_INDEXED_SET_KEY_H_

#include <string_view>

#include "engine/indexed_lines.h"
#include "engine/run_log.h"

namespace engine {

// Where the searches ended, for whoever checks the record afterwards.
struct RecordFound;

// Whether the lines changed: not when the anchor is missing, the key line
// holds no "=" or already reads the same. With `found`, also tells where
// its searches ended, what became of the record and the line it inserted
// (record_checks.h).
bool SetKeyValue(IndexedLines& lines, RunLog& log, std::string_view section,
                 std::string_view key, std::string_view value,
                 RecordFound* found = nullptr);

}  // namespace engine

#endif  // ENGINE_INDEXED_SET_KEY_H_
