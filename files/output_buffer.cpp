/*
 * Collects pieces in one buffer and writes them out in order; after a failed write later bytes are
 * dropped, and Finish tells the caller.
 */
#include "files/output_buffer.h"

#include "files/io.h"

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
}

void OutputBuffer::Overflow(std::string_view piece) {
  WriteOut(Buffered());
  Empty();
  // Half is 1 MiB: a piece that long skips the copy, while one a byte shorter fits the buffer just
  // emptied.
  if (piece.size() >= kBufferSize / 2) {
    WriteOut(piece);
  } else {
    Append(piece);
  }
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
