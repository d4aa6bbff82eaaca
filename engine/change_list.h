// Change list: one change a line, "Section TAB Key [TAB Value]". The line is
// trimmed at both ends first; the fields themselves are not, and the value
// keeps any further TABs. There is no comment syntax.

#ifndef ENGINE_CHANGE_LIST_H_
#define ENGINE_CHANGE_LIST_H_

#include <string_view>

namespace engine {

// The fields as views into the line, which must outlive them, so that a
// record costs no allocation.
struct ChangeFields {
  std::string_view Section;
  std::string_view Key;
  std::string_view Value;
};

// Fields that are not there stay empty; a line without a TAB has an empty
// Section. A run skips records whose Section or Key is empty.
ChangeFields SplitChangeLine(std::string_view line);

}  // namespace engine

#endif  // ENGINE_CHANGE_LIST_H_
