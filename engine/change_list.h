// Change list: one change a line, "Section TAB Key [TAB Value]". The line is
// trimmed at both ends first; the fields themselves are not, and the value
// keeps any further TABs. There is no comment syntax.

#ifndef ENGINE_CHANGE_LIST_H_
#define ENGINE_CHANGE_LIST_H_

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/large_pages.h"

namespace engine {

// The fields as views into the line, which must outlive them, so that a
// record costs no allocation.
struct ChangeRecord {
  std::string_view Section;
  std::string_view Key;
  std::string_view Value;
};

// Fields that are not there stay empty; a line without a TAB has an empty
// Section. A run skips records whose Section or Key is empty.
ChangeRecord ParseChangeLine(std::string_view line);

// A record a run applies, with its line in the change list (from 1).
struct NumberedRecord {
  std::int64_t line_number;
  ChangeRecord record;
};

using NumberedRecords = platform::LargeVector<NumberedRecord>;

// The records of `change_text` that a run applies, in its order: those
// whose Section and Key are not empty. Views into `change_text`. With
// `line_count`, also how many lines it has, skipped ones included.
NumberedRecords UsableRecords(std::string_view change_text,
                            std::int64_t* line_count = nullptr);

}  // namespace engine

#endif  // ENGINE_CHANGE_LIST_H_
