/*
 * Records why a call failed and returns false, so that a caller can report and leave in one return
 * statement.
 */
#include "files/failure.h"

#include <cerrno>

#include "files/file_system.h"

namespace files {

std::string Failure::Reason() const {
  return own_reason != nullptr ? own_reason : SystemReason(error);
}

bool Failed(Failure* failure) { return Failed(failure, errno); }

bool Failed(Failure* failure, int error) {
  failure->error = error;
  // Otherwise Reason() would still give an earlier refusal's text.
  failure->own_reason = nullptr;
  return false;
}

bool Refused(Failure* failure, const char* reason) {
  failure->error = 0;
  failure->own_reason = reason;
  return false;
}

}  // namespace files
