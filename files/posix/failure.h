// Failure: why a step of the file layer failed, in the one shape every step
// has. A step returns whether it succeeded (a bool, or a Descriptor or
// NewFile that is valid) and, when it did not, has filled in the Failure it
// was handed: the error number the failing system call left in errno, taken
// right after that call, or the program's own reason where the program
// itself refused (messages::kReason...). Nothing below PosixFileSystem
// throws for a failure; PosixFileSystem turns a Failure into the message a
// user reads, in one place for each thing a caller asks for (open, read,
// replace).

#ifndef FILES_POSIX_FAILURE_H_
#define FILES_POSIX_FAILURE_H_

#include <string>

namespace files {

struct Failure {
  // The part of a replace that failed, which decides its message: the file
  // (the create error naming the path), its backup (the create error
  // naming the backup) or storing the new content ("Stream-Write-Fehler").
  // An open or a read has one message and leaves this as it is.
  enum class Part { kFile, kBackup, kContent };

  Part part = Part::kFile;
  int error = 0;                     // errno of the failing call
  const char* own_reason = nullptr;  // or the program's own reason
  std::string own_text;  // or the program's own reason with a value in it

  // The program's own reason, else the system's text for `error`.
  std::string Reason() const;
};

// Each records why in `failure` and returns false, so that a step can end
// with `return Failed(failure);`.
// The system's reason: errno as the failing call left it.
bool Failed(Failure* failure);
// The system's reason for the error number `error`.
bool Failed(Failure* failure, int error);
// The program's own reason.
bool Refused(Failure* failure, const char* reason);
bool Refused(Failure* failure, std::string reason);

}  // namespace files

#endif  // FILES_POSIX_FAILURE_H_
