/*
 * Records a failure as an error number or a reason text, each setter clearing the other forms and
 * returning false for callers to pass on.
 */
#include "files/posix/failure.h"

#include <cerrno>
#include <utility>

#include "files/file_system.h"

namespace files {

std::string Failure::Reason() const {
  if (own_reason != nullptr) return own_reason;
  return own_text.empty() ? SystemReason(error) : own_text;
}

bool Failed(Failure* failure) { return Failed(failure, errno); }

bool Failed(Failure* failure, int error) {
  failure->error = error;
  failure->own_reason = nullptr;
  failure->own_text.clear();
  return false;
}

bool Refused(Failure* failure, const char* reason) {
  failure->error = 0;
  // Only the pointer is kept, so the text must outlive the Failure.
  failure->own_reason = reason;
  failure->own_text.clear();
  return false;
}

bool Refused(Failure* failure, std::string reason) {
  failure->error = 0;
  failure->own_reason = nullptr;
  failure->own_text = std::move(reason);
  return false;
}

}  // namespace files
