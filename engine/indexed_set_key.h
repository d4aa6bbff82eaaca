// Setting a key on IndexedLines, the way a run does it: the same steps, log
// lines and result as the reference SetKeyValue the tests hold it against
// (tests/support/reference/set_key.h), with every search done through the
// index.

#ifndef ENGINE_INDEXED_SET_KEY_H_
#define ENGINE_INDEXED_SET_KEY_H_

#include <string_view>

#include "engine/indexed_lines.h"
#include "engine/run_log.h"

namespace engine {

// Where the searches ended, for whoever checks the record afterwards.
struct RecordFound;

// With `found`, also tells where its searches ended (record_checks.h).
bool SetKeyValue(IndexedLines& lines, RunLog& log, std::string_view section,
                 std::string_view key, std::string_view value,
                 RecordFound* found = nullptr);

}  // namespace engine

#endif  // ENGINE_INDEXED_SET_KEY_H_
