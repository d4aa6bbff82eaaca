// Byte-string helpers shared by the engine. Trimming removes the bytes 0x00
// to 0x20: the blank and every control character, TAB included.

#ifndef ENGINE_TEXT_H_
#define ENGINE_TEXT_H_

#include <string_view>

namespace engine {

inline bool IsTrimmed(char c) { return static_cast<unsigned char>(c) <= 0x20; }

inline std::string_view TrimRight(std::string_view s) {
  while (!s.empty() && IsTrimmed(s.back())) s.remove_suffix(1);
  return s;
}

inline std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsTrimmed(s.front())) s.remove_prefix(1);
  return TrimRight(s);
}

// The UTF-8 byte-order mark, which many editors on Windows put at the start
// of a text. It is no part of the first line of a target or a change list.
inline constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// `text` without the byte-order mark at its start, if it has one.
inline std::string_view WithoutByteOrderMark(std::string_view text) {
  if (text.starts_with(kByteOrderMark))
    text.remove_prefix(kByteOrderMark.size());
  return text;
}

}  // namespace engine

#endif  // ENGINE_TEXT_H_
