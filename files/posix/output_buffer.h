// OutputBuffer: the ContentSink that puts new content into an open file,
// through one buffer of 2 MiB that is used again and again. A piece that
// does not fit in the room left goes out after the buffered bytes: straight
// from where it lies when it is large, else through the emptied buffer. The
// first failed write stops all further writes, and Finish reports it. The
// disk is asked to start writing each full buffer back at once
// (sync_file_range); whoever needs the file lasting still flushes it.
// Failures as failure.h says.

#ifndef FILES_POSIX_OUTPUT_BUFFER_H_
#define FILES_POSIX_OUTPUT_BUFFER_H_

#include <sys/types.h>

#include <memory>
#include <string_view>

#include "files/file_system.h"
#include "files/posix/failure.h"

namespace files {

class OutputBuffer : public ContentSink {
 public:
  // `fd` stays open and owned by the caller. Throws std::bad_alloc when the
  // buffer cannot be had.
  explicit OutputBuffer(int fd);

  // Writes out what is still buffered; true when every byte appended since
  // the start reached the file, else `failure` tells why the first write
  // that failed did.
  bool Finish(Failure* failure);

 private:
  void Overflow(std::string_view piece) override;
  void WriteOut(std::string_view bytes);
  void StartWriteback(off_t from);

  int fd_;
  off_t written_ = 0;
  bool failed_ = false;
  Failure failure_;
  std::unique_ptr<char[]> buffer_;
};

// Writes `content` to `fd` through an OutputBuffer; as Finish.
bool WriteContent(int fd, const Content& content, Failure* failure);

}  // namespace files

#endif  // FILES_POSIX_OUTPUT_BUFFER_H_
