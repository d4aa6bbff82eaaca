// OutputBuffer: the ContentSink that puts new content into an open file,
// through one buffer of 2 MiB that is used again and again. A piece that
// does not fit in the room left goes out after the buffered bytes: straight
// from where it lies when it is large, else through the emptied buffer. The
// first failed write stops all further writes, and Finish reports it.

#ifndef PLATFORM_POSIX_OUTPUT_BUFFER_H_
#define PLATFORM_POSIX_OUTPUT_BUFFER_H_

#include <memory>
#include <string_view>

#include "files/file_system.h"

namespace platform {

class OutputBuffer : public ContentSink {
 public:
  // `fd` stays open and owned by the caller. Throws std::bad_alloc when the
  // buffer cannot be had.
  explicit OutputBuffer(int fd);

  // Writes out what is still buffered; 0 when every byte appended since
  // the start reached the file, else the error number of the failed write.
  int Finish();

 private:
  void Overflow(std::string_view piece) override;
  void WriteOut(std::string_view bytes);

  int fd_;
  int error_ = 0;
  std::unique_ptr<char[]> buffer_;
};

// Writes `content` to `fd` through an OutputBuffer; as Finish.
int WriteContent(int fd, const Content& content);

}  // namespace platform

#endif  // PLATFORM_POSIX_OUTPUT_BUFFER_H_
