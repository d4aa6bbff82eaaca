// Exception: the program's one error type. Its message is exactly the text a
// user reads, in the log or in the error box. A failure of a file also
// carries the file's path and a reason: the system's error text or a short
// plain sentence of the program's own, in UTF-8, which goes to standard
// error as "zeilomat: <path>: <reason>" beside the message.

#ifndef PLATFORM_EXCEPTION_H_
#define PLATFORM_EXCEPTION_H_

#include <stdexcept>
#include <string>
#include <utility>

namespace platform {

class Exception : public std::runtime_error {
 public:
  explicit Exception(const std::string& message, std::string path = {},
                     std::string reason = {})
      : std::runtime_error(message),
        path_(std::move(path)),
        reason_(std::move(reason)) {}

  // The file that failed, or empty when the failure is not a file's.
  const std::string& path() const { return path_; }
  // Why it failed, or empty when nothing more than the message is known.
  const std::string& reason() const { return reason_; }

 private:
  std::string path_;
  std::string reason_;
};

}  // namespace platform

#endif  // PLATFORM_EXCEPTION_H_
