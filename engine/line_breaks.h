// Line breaks: how a text is cut into lines. A line ends at CR, at LF or at
// the pair CR LF; a break at the very end starts no further line; the first
// NUL byte ends the text. Every reader of lines cuts them here.

#ifndef ENGINE_LINE_BREAKS_H_
#define ENGINE_LINE_BREAKS_H_

#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace engine {

// The text up to its first NUL.
inline std::string_view TextBeforeNul(std::string_view text) {
  return text.substr(0, text.find('\0'));
}

inline bool IsBreak(char c) { return c == '\n' || c == '\r'; }

// The position of the first CR or LF at or after `at`, or `size`. Eight bytes
// at a time: a byte equal to CR or LF becomes zero after the XOR, and the
// lowest zero byte of a word is found exactly by the borrow trick.
inline size_t FindBreak(const char* data, size_t at, size_t size) {
  if constexpr (std::endian::native == std::endian::little) {
    constexpr std::uint64_t kOnes = 0x0101010101010101u;
    constexpr std::uint64_t kHighs = 0x8080808080808080u;
    for (; at + 8 <= size; at += 8) {
      std::uint64_t word;
      std::memcpy(&word, data + at, 8);
      std::uint64_t lf = word ^ (kOnes * '\n');
      std::uint64_t cr = word ^ (kOnes * '\r');
      std::uint64_t zero =
          ((lf - kOnes) & ~lf & kHighs) | ((cr - kOnes) & ~cr & kHighs);
      if (zero != 0) return at + std::countr_zero(zero) / 8;
    }
  }
  while (at < size && !IsBreak(data[at])) ++at;
  return at;
}

// The position of the first CR, LF, "#" or "=" at or after `at`, or `size`:
// where a line's key part ends at the latest (key_part.h). Eight bytes at a
// time, as FindBreak.
inline size_t FindKeyEnd(const char* data, size_t at, size_t size) {
  if constexpr (std::endian::native == std::endian::little) {
    constexpr std::uint64_t kOnes = 0x0101010101010101u;
    constexpr std::uint64_t kHighs = 0x8080808080808080u;
    auto zeros = [](std::uint64_t word) {
      return (word - kOnes) & ~word & kHighs;
    };
    for (; at + 8 <= size; at += 8) {
      std::uint64_t word;
      std::memcpy(&word, data + at, 8);
      std::uint64_t found = zeros(word ^ (kOnes * '\n')) |
                            zeros(word ^ (kOnes * '\r')) |
                            zeros(word ^ (kOnes * '#')) |
                            zeros(word ^ (kOnes * '='));
      if (found != 0) return at + std::countr_zero(found) / 8;
    }
  }
  while (at < size && !IsBreak(data[at]) && data[at] != '#' &&
         data[at] != '=')
    ++at;
  return at;
}

// Where the line after the break at `end` starts (`end` as FindBreak gave
// it, below `size`): past the break, and past an LF right after a CR.
inline size_t AfterBreak(const char* data, size_t end, size_t size) {
  size_t next = end + 1;
  if (data[end] == '\r' && next < size && data[next] == '\n') ++next;
  return next;
}

// The breaks of a text as they are cut: an LF alone is an LF break; CR LF
// and a CR alone are CR breaks, counted apart.
struct BreakCounts {
  std::uint64_t lf = 0;
  std::uint64_t crlf = 0;
  std::uint64_t cr = 0;  // a CR without an LF after it

  // Counts the break at `end` (a CR or an LF below `size`).
  void Count(const char* data, size_t end, size_t size) {
    if (data[end] == '\n') {
      ++lf;
    } else if (end + 1 < size && data[end + 1] == '\n') {
      ++crlf;
    } else {
      ++cr;
    }
  }
  bool AllCrLf() const { return lf == 0 && cr == 0; }
  bool AllLf() const { return crlf == 0 && cr == 0; }
};

// What a target's lines are written with: LF after every line when its LF
// breaks outnumber its CR breaks, or when it has no break at all and did
// not start with a byte-order mark (`marked`); CR LF otherwise, ties
// included. A file made on Linux stays an LF file, one with a pasted CR LF
// line too; a file made on Windows stays CR LF.
enum class LineEnd { kCrLf, kLf };

inline LineEnd ChooseLineEnd(const BreakCounts& breaks, bool marked) {
  std::uint64_t cr = breaks.crlf + breaks.cr;
  if (breaks.lf > cr) return LineEnd::kLf;
  if (breaks.lf == 0 && cr == 0 && !marked) return LineEnd::kLf;
  return LineEnd::kCrLf;
}

inline std::string_view LineEndText(LineEnd end) {
  return end == LineEnd::kLf ? "\n" : "\r\n";
}

// The breaks of `text` up to its first NUL, counted as a reader cuts them.
inline BreakCounts CountBreaks(std::string_view text) {
  text = TextBeforeNul(text);
  const char* data = text.data();
  size_t size = text.size();
  BreakCounts breaks;
  for (size_t end = FindBreak(data, 0, size); end < size;
       end = FindBreak(data, AfterBreak(data, end, size), size))
    breaks.Count(data, end, size);
  return breaks;
}

// Calls `each` with every line of `text` in order, as a view into `text`
// without its break.
template <typename Each>
void ForEachLine(std::string_view text, Each each) {
  text = TextBeforeNul(text);
  const char* data = text.data();
  size_t size = text.size();
  size_t start = 0;
  while (start < size) {
    size_t end = FindBreak(data, start, size);
    each(std::string_view(data + start, end - start));
    if (end == size) return;
    start = AfterBreak(data, end, size);
  }
}

}  // namespace engine

#endif  // ENGINE_LINE_BREAKS_H_
