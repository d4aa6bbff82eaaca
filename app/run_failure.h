// Run failure: what the line "zeilomat: <path>: <reason>" on standard error
// says of a failed run, the failure's file (the target when it names none)
// and its reason (its message as display text when it gives none).

#ifndef APP_RUN_FAILURE_H_
#define APP_RUN_FAILURE_H_

#include <cstdio>
#include <exception>
#include <string>

namespace app {

struct RunFailure {
  std::string path;    // bytes, as the path was given to the run
  std::string reason;  // UTF-8
};

RunFailure FailureOf(const std::string& target, const std::exception& failure);

// Writes the failure's line to `stream`.
void WriteReason(std::FILE* stream, const std::string& target,
                 const std::exception& failure);

}  // namespace app

#endif  // APP_RUN_FAILURE_H_
