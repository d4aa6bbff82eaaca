// Reading a locked file's text: to its end, whatever size the file claims,
// but never further than 16 MiB past the size it had when locked (then
// messages::kReasonTooLarge): enough for the files of /proc, which say 0
// and still hold text, and little enough that a file somebody keeps
// appending to ends the read soon. A NUL byte anywhere makes the file no
// text: the read stops at the piece that holds it and fails with a reason
// naming the byte's offset (messages::ReasonNulByte), so that nothing after
// it is lost by a write of what came before. It is read in pieces, so that
// memory follows the text found so far and not the size the file claims (a
// sparse file claims any, and is refused at its first piece of zeros).
// Failures as failure.h says.

#ifndef FILES_POSIX_READING_H_
#define FILES_POSIX_READING_H_

#include "files/file_system.h"
#include "files/posix/failure.h"

namespace files {

// The text of the file open as `fd`, in memory that the read alone fills.
// Throws std::bad_alloc when memory runs out.
bool ReadText(int fd, FileBytes* text, Failure* failure);

}  // namespace files

#endif  // FILES_POSIX_READING_H_
