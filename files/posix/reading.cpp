#include "files/posix/reading.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "files/posix/io.h"
#include "platform/messages.h"

namespace files {
namespace {

// How far a read may go past the size the file had when it was locked.
constexpr size_t kReadMargin = size_t{16} << 20;
// A piece read at a time.
constexpr size_t kReadPiece = size_t{4} << 20;

// Room for the text of a file that claims `claimed` bytes: one byte more,
// so that the end shows without more room. Only what is read takes memory;
// a claim the system cannot even set aside room for is read into room that
// grows.
FileBytes FirstRoom(size_t claimed) {
  try {
    return FileBytes(claimed + 1);
  } catch (const std::bad_alloc&) {
    return FileBytes(kReadMargin);
  }
}

// Twice the room, but no more than one byte past `limit`, with the `done`
// bytes read so far.
void GrowRoom(FileBytes& text, size_t done, size_t limit) {
  FileBytes more(std::min(text.capacity() * 2, limit + 1));
  std::copy(text.data(), text.data() + done, more.data());
  text = std::move(more);
}

}  // namespace

bool ReadText(int fd, FileBytes* text, Failure* failure) {
  struct stat status;
  if (fstat(fd, &status) != 0) return Failed(failure);
  size_t claimed = static_cast<size_t>(status.st_size);
  size_t limit = claimed + kReadMargin;
  FileBytes read = FirstRoom(claimed);
  size_t done = 0;
  for (;;) {
    if (done == read.capacity()) {
      if (done > limit) return Refused(failure, messages::kReasonTooLarge);
      GrowRoom(read, done, limit);
    }
    size_t got;
    if (!ReadAt(fd, read.data() + done,
                std::min(kReadPiece, read.capacity() - done),
                static_cast<off_t>(done), &got, failure))
      return false;
    if (got == 0) break;
    const void* nul = std::memchr(read.data() + done, '\0', got);
    if (nul != nullptr) {
      return Refused(failure,
                     messages::ReasonNulByte(static_cast<size_t>(
                         static_cast<const char*>(nul) - read.data())));
    }
    done += got;
  }
  if (done > limit) return Refused(failure, messages::kReasonTooLarge);
  read.Shrink(done);
  *text = std::move(read);
  return true;
}

}  // namespace files
