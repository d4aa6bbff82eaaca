// Run failure: what the line "zeilomat: <path>: <reason>" on standard error
// says of a failed run, the failure's file (the target when it names none)
// and its reason (its message as display text when it gives none), and the
// "failure" a JSON document gives of it.

#ifndef APP_RUN_FAILURE_H_
#define APP_RUN_FAILURE_H_

#include <cstdio>
#include <exception>
#include <string>

#include "app/json_document.h"

namespace app {

struct RunFailure {
  std::string path;    // bytes, as the path was given to the run
  std::string reason;  // UTF-8
};

RunFailure FailureOf(const std::string& target, const std::exception& failure);

// {"path": the path's bytes, "reason": the reason as standard error shows
// it}, for `document`.
JsonDocument::Json FailureValue(const RunFailure& failure,
                                JsonDocument& document);

// Writes the failure's line to `stream`.
void WriteReason(std::FILE* stream, const std::string& target,
                 const std::exception& failure);

}  // namespace app

#endif  // APP_RUN_FAILURE_H_
