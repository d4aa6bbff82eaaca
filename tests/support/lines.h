// The lines of a line list as a vector, so a test compares them whole.

#ifndef TESTS_SUPPORT_LINES_H_
#define TESTS_SUPPORT_LINES_H_

#include <string>
#include <vector>

#include "tests/support/reference/working_lines.h"

namespace testing_support {

inline std::vector<std::string> AsVector(const engine::reference::WorkingLines& lines) {
  std::vector<std::string> result;
  for (engine::reference::LineIndex i = 0; i < lines.Count(); ++i)
    result.emplace_back(lines.Get(i));
  return result;
}

}  // namespace testing_support

#endif  // TESTS_SUPPORT_LINES_H_
