// WorkingLines: the reference engine's lines, the plain form of the target's
// lines that the engine that runs (engine/indexed_lines.h) is tested
// against. An ordered list of byte strings with 0-based indices, unsorted,
// duplicates allowed.

#ifndef TESTS_SUPPORT_REFERENCE_WORKING_LINES_H_
#define TESTS_SUPPORT_REFERENCE_WORKING_LINES_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace engine::reference {

// A line index; -1 means "no line".
using LineIndex = std::int64_t;

class WorkingLines {
 public:
  WorkingLines() = default;
  explicit WorkingLines(std::vector<std::string> lines)
      : lines_(std::move(lines)) {}

  LineIndex Count() const { return static_cast<LineIndex>(lines_.size()); }
  std::string_view Get(LineIndex i) const { return lines_[i]; }
  void Replace(LineIndex i, std::string line) { lines_[i] = std::move(line); }
  // Inserts before index i; i equal to Count() appends.
  void Insert(LineIndex i, std::string line) {
    lines_.insert(lines_.begin() + i, std::move(line));
  }

 private:
  std::vector<std::string> lines_;
};

}  // namespace engine::reference

#endif  // TESTS_SUPPORT_REFERENCE_WORKING_LINES_H_
