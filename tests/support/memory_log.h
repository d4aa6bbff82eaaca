// MemoryLog: a RunLog for tests; every appended line ends with "\n" in
// text(), so a test compares the whole log as one string.

#ifndef TESTS_SUPPORT_MEMORY_LOG_H_
#define TESTS_SUPPORT_MEMORY_LOG_H_

#include <string>

#include "engine/run_log.h"

namespace testing_support {

class MemoryLog : public engine::RunLog {
 public:
  void Append(std::string_view line) override {
    text_.append(line);
    text_ += '\n';
  }
  void Clear() override { text_.clear(); }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

}  // namespace testing_support

#endif  // TESTS_SUPPORT_MEMORY_LOG_H_
