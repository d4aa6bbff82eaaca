#include "platform/standard_streams.h"

#include <errno.h>
#include <fcntl.h>

#include "platform/display_text.h"
#include "platform/messages.h"

namespace platform {
namespace {

// The length of the control character at `at` in display text: 1 for C0
// but TAB and for DEL, 2 for C1 (display text is valid UTF-8, so C2 80 to
// C2 9F are exactly U+0080 to U+009F), 0 for anything else.
size_t ControlLength(std::string_view text, size_t at) {
  unsigned char c = static_cast<unsigned char>(text[at]);
  if ((c < 0x20 && c != '\t') || c == 0x7F) return 1;
  if (c == 0xC2 && at + 1 < text.size() &&
      static_cast<unsigned char>(text[at + 1]) < 0xA0)
    return 2;
  return 0;
}

// Appends the escape for the control character `code`.
void AppendEscape(unsigned char code, std::string& out) {
  static constexpr char kHex[] = "0123456789abcdef";
  if (code == '\r') {
    out += "\\r";
  } else if (code == '\n') {
    out += "\\n";
  } else {
    out += "\\x";
    out += kHex[code >> 4];
    out += kHex[code & 0xF];
  }
}

void WriteLine(std::FILE* stream, std::string line) {
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stream);
  std::fflush(stream);
}

}  // namespace

void AppendStreamLine(std::string_view bytes, std::string& out) {
  size_t start = out.size();
  AppendDisplayText(bytes, out);
  // Most lines hold no control character and stay as they are.
  size_t first = start;
  while (first < out.size() && ControlLength(out, first) == 0) ++first;
  if (first == out.size()) return;
  std::string shown = out.substr(first);
  out.resize(first);
  for (size_t i = 0; i < shown.size(); ++i) {
    size_t length = ControlLength(shown, i);
    if (length == 0) {
      out += shown[i];
      continue;
    }
    i += length - 1;
    AppendEscape(static_cast<unsigned char>(shown[i]), out);
  }
}

std::string StreamLine(std::string_view bytes) {
  std::string line;
  AppendStreamLine(bytes, line);
  return line;
}

std::string ReasonLine(std::string_view path, std::string_view reason) {
  std::string line = messages::kReasonPrefix;
  if (!path.empty()) {
    AppendStreamLine(path, line);
    line += messages::kReasonSeparator;
  }
  AppendStreamLine(reason, line);
  return line;
}

void WriteStreamLine(std::FILE* stream, std::string_view bytes) {
  WriteLine(stream, StreamLine(bytes));
}

void WriteReasonLine(std::FILE* stream, std::string_view path,
                     std::string_view reason) {
  WriteLine(stream, ReasonLine(path, reason));
}

bool FillClosedStandardStreams() {
  bool output_closed = false;
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    if (fd == 1) output_closed = true;
    // The lowest free number is `fd` itself: the ones below are taken.
    // Without /dev/null there is nothing to fill it with.
    open("/dev/null", O_RDWR);
  }
  return output_closed;
}

}  // namespace platform
