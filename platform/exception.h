// Exception: the program's one error type. Its message is exactly the text a
// user reads, in the log or in the error box.

#ifndef PLATFORM_EXCEPTION_H_
#define PLATFORM_EXCEPTION_H_

#include <stdexcept>
#include <string>

namespace platform {

class Exception : public std::runtime_error {
 public:
  explicit Exception(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace platform

#endif  // PLATFORM_EXCEPTION_H_
