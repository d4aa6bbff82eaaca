#include "files/output_buffer.h"

#include <unistd.h>

#include <cerrno>

namespace platform {
namespace {

constexpr size_t kBufferSize = size_t{2} << 20;

}  // namespace

// Not value-initialized: the buffer is written before it is read.
OutputBuffer::OutputBuffer(int fd) : fd_(fd), buffer_(new char[kBufferSize]) {
  SetBuffer(buffer_.get(), buffer_.get() + kBufferSize);
}

void OutputBuffer::WriteOut(std::string_view bytes) {
  while (error_ == 0 && !bytes.empty()) {
    ssize_t put = write(fd_, bytes.data(), bytes.size());
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      // A write that stores nothing and reports no error is a full disk.
      error_ = put < 0 ? errno : ENOSPC;
      return;
    }
    bytes.remove_prefix(static_cast<size_t>(put));
  }
}

void OutputBuffer::Overflow(std::string_view piece) {
  WriteOut(Buffered());
  Empty();
  if (piece.size() >= kBufferSize / 2) {
    WriteOut(piece);
  } else {
    Append(piece);
  }
}

int OutputBuffer::Finish() {
  WriteOut(Buffered());
  Empty();
  return error_;
}

int WriteContent(int fd, const Content& content) {
  OutputBuffer out(fd);
  content.WriteTo(out);
  return out.Finish();
}

}  // namespace platform
