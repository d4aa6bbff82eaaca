// RunProgram: runs the built program as a user would, without a display,
// and gives back its exit code and what it wrote.

#ifndef TESTS_SUPPORT_PROGRAM_H_
#define TESTS_SUPPORT_PROGRAM_H_

#include <string>
#include <vector>

namespace testing_support {

struct ProgramResult {
  int exit_code;  // -1 when it did not exit normally
  std::string out;
  std::string err;
};

// Runs `program` with `arguments` in `directory`, DISPLAY unset, standard
// input closed.
ProgramResult RunProgram(const std::string& program,
                         const std::vector<std::string>& arguments,
                         const std::string& directory);

}  // namespace testing_support

#endif  // TESTS_SUPPORT_PROGRAM_H_
