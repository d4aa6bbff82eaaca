#include "platform/standard_streams.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include "platform/display_text.h"
#include "platform/messages.h"

namespace platform {

void AppendStreamLine(std::string_view bytes, bool terminal, std::string& out) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  // A stream that is no terminal gets the display text as it is.
  if (!terminal) {
    AppendDisplayLine(bytes, out);
    return;
  }
  std::string shown;
  AppendDisplayLine(bytes, shown);
  for (size_t i = 0; i < shown.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(shown[i]);
    if (c == '\t') {
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      out += '^';
      out += static_cast<char>(c + 0x40);
    } else if (c == 0x7F) {
      out += "^?";
    } else if (c == 0xC2 && i + 1 < shown.size() &&
               static_cast<unsigned char>(shown[i + 1]) < 0xA0) {
      // Display text is valid UTF-8, so C2 80 to C2 9F are exactly the C1
      // characters U+0080 to U+009F.
      unsigned char code = static_cast<unsigned char>(shown[++i]);
      out += "\\u00";
      out += kHex[code >> 4];
      out += kHex[code & 0xF];
    } else {
      out += static_cast<char>(c);
    }
  }
}

bool IsTerminal(std::FILE* stream) { return isatty(fileno(stream)) == 1; }

void WriteStreamLine(std::FILE* stream, std::string_view bytes) {
  std::string line;
  AppendStreamLine(bytes, IsTerminal(stream), line);
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stream);
  std::fflush(stream);
}

void AppendReasonText(std::string_view path, std::string_view reason,
                      bool terminal, std::string& out) {
  if (!path.empty()) {
    AppendStreamLine(path, terminal, out);
    out += messages::kReasonSeparator;
  }
  // Valid UTF-8 stays as it is; the same escapes keep it on its line.
  AppendStreamLine(reason, terminal, out);
}

void WriteReasonLine(std::FILE* stream, std::string_view path,
                     std::string_view reason) {
  std::string line = messages::kReasonPrefix;
  AppendReasonText(path, reason, IsTerminal(stream), line);
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stream);
  std::fflush(stream);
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
