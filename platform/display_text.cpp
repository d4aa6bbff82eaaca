#include "platform/display_text.h"

namespace platform {
namespace {

// Windows-1252 for 0x80 to 0x9F; the undefined bytes map to themselves.
constexpr char16_t kHigh1252[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Stops at three bytes because its caller passes a table value or a byte, at most U+2122. Byte
// 0x80 becomes U+20AC and is written as E2 82 AC.
void AppendCodePoint(char32_t c, std::string& out) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

size_t Utf8SequenceLength(std::string_view s) {
  if (s.empty()) return 0;
  auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  unsigned char first = byte(0);
  size_t length;
  unsigned char low = 0x80, high = 0xBF;  // bounds of the second byte
  if (first >= 0xC2 && first <= 0xDF) {
    length = 2;
  } else if (first >= 0xE0 && first <= 0xEF) {
    length = 3;
    if (first == 0xE0) low = 0xA0;   // no overlong forms
    if (first == 0xED) high = 0x9F;  // no surrogates
  } else if (first >= 0xF0 && first <= 0xF4) {
    length = 4;
    if (first == 0xF0) low = 0x90;   // no overlong forms
    if (first == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    return 0;
  }
  if (s.size() < length || byte(1) < low || byte(1) > high) return 0;
  for (size_t i = 2; i < length; ++i)
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  return length;
}

void AppendDisplayText(std::string_view bytes, std::string& out) {
  size_t i = 0;
  while (i < bytes.size()) {
    unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c < 0x80) {
      // ASCII stays as it is, a whole run at once.
      size_t end = i + 1;
      while (end < bytes.size() &&
             static_cast<unsigned char>(bytes[end]) < 0x80)
        ++end;
      out.append(bytes.substr(i, end - i));
      i = end;
      continue;
    }
    size_t length = Utf8SequenceLength(bytes.substr(i));
    if (length > 0) {
      out.append(bytes.substr(i, length));
      i += length;
      continue;
    }
    // Takes one byte only, so the bytes after a broken sequence are each tried afresh. In "\xE4t"
    // the E4 announces three bytes, fails, and becomes U+00E4, written as C3 A4; the "t" then
    // stays ASCII.
    AppendCodePoint(c < 0xA0 ? kHigh1252[c - 0x80] : c, out);
    ++i;
  }
}

void AppendDisplayLine(std::string_view bytes, std::string& out) {
  size_t start = 0;
  for (size_t i = 0; i < bytes.size(); ++i) {
    // Cutting here cannot split a valid sequence, since the bytes of a multibyte character are all
    // 0x80 or above.
    if (bytes[i] != '\r' && bytes[i] != '\n') continue;
    AppendDisplayText(bytes.substr(start, i - start), out);
    out += bytes[i] == '\r' ? "\\r" : "\\n";
    start = i + 1;
  }
  AppendDisplayText(bytes.substr(start), out);
}

std::string DisplayText(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  AppendDisplayText(bytes, out);
  return out;
}

}  // namespace platform
