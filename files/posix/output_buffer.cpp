#include "files/posix/output_buffer.h"

#include <fcntl.h>

#include "files/posix/io.h"

namespace files {
namespace {

constexpr size_t kBufferSize = size_t{2} << 20;

}  // namespace

// Not value-initialized: the buffer is written before it is read.
OutputBuffer::OutputBuffer(int fd) : fd_(fd), buffer_(new char[kBufferSize]) {
  SetBuffer(buffer_.get(), buffer_.get() + kBufferSize);
}

void OutputBuffer::WriteOut(std::string_view bytes) {
  if (!failed_ && !WriteAll(fd_, bytes, &failure_)) failed_ = true;
  written_ += bytes.size();
}

// The disk may start on what is written while the rest is made: the flush
// that makes the file lasting then has less left to wait for. Only a hint;
// a file system that takes none is flushed whole all the same.
void OutputBuffer::StartWriteback(off_t from) {
  if (!failed_ && written_ > from)
    sync_file_range(fd_, from, written_ - from, SYNC_FILE_RANGE_WRITE);
}

void OutputBuffer::Overflow(std::string_view piece) {
  const off_t from = written_;
  WriteOut(Buffered());
  Empty();
  if (piece.size() >= kBufferSize / 2) {
    WriteOut(piece);
  } else {
    Append(piece);
  }
  StartWriteback(from);
}

bool OutputBuffer::Finish(Failure* failure) {
  WriteOut(Buffered());
  Empty();
  if (failed_) *failure = failure_;
  return !failed_;
}

bool WriteContent(int fd, const Content& content, Failure* failure) {
  OutputBuffer out(fd);
  content.WriteTo(out);
  return out.Finish(failure);
}

}  // namespace files
