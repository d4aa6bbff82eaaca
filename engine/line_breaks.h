// Line breaks: how a text is cut into lines. A line ends at CR, at LF or at
// the pair CR LF; a break at the very end starts no further line; the first
// NUL byte ends the text. Every reader of lines cuts them here.

#ifndef ENGINE_LINE_BREAKS_H_
#define ENGINE_LINE_BREAKS_H_

#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace engine {

// The text up to its first NUL.
inline std::string_view TextBeforeNul(std::string_view text) {
  return text.substr(0, text.find('\0'));
}

inline bool IsBreak(char c) { return c == '\n' || c == '\r'; }

// The position of the first CR or LF at or after `at`, or `size`. Sixteen
// bytes at a time where the processor compares them at once (SSE2), else
// eight: a byte equal to CR or LF becomes zero after the XOR, and the
// lowest zero byte of a word is found exactly by the borrow trick.
inline size_t FindBreak(const char* data, size_t at, size_t size) {
#if defined(__SSE2__)
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i cr = _mm_set1_epi8('\r');
  for (; at + 16 <= size; at += 16) {
    __m128i bytes =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
    int found = _mm_movemask_epi8(
        _mm_or_si128(_mm_cmpeq_epi8(bytes, lf), _mm_cmpeq_epi8(bytes, cr)));
    if (found != 0) return at + static_cast<size_t>(std::countr_zero(
                                    static_cast<unsigned>(found)));
  }
#endif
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
// where a line's key part ends at the latest (key_part.h). Sixteen or eight
// bytes at a time, as FindBreak.
inline size_t FindKeyEnd(const char* data, size_t at, size_t size) {
#if defined(__SSE2__)
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i hash = _mm_set1_epi8('#');
  const __m128i equals = _mm_set1_epi8('=');
  for (; at + 16 <= size; at += 16) {
    __m128i bytes =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
    int found = _mm_movemask_epi8(_mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(bytes, lf), _mm_cmpeq_epi8(bytes, cr)),
        _mm_or_si128(_mm_cmpeq_epi8(bytes, hash),
                     _mm_cmpeq_epi8(bytes, equals))));
    if (found != 0) return at + static_cast<size_t>(std::countr_zero(
                                    static_cast<unsigned>(found)));
  }
#endif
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

// The first CR, LF, "#" or "=" at or after `at` (to `*stop`), and the
// first CR or LF at or after that (returned), each `size` when there is
// none: where a line's key part ends at the latest, and where the line
// ends. One load of sixteen bytes settles both for most lines.
inline size_t FindKeyEndAndBreak(const char* data, size_t at, size_t size,
                                 size_t* stop) {
#if defined(__SSE2__)
  if (at + 16 <= size) {
    __m128i bytes =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
    auto breaks = static_cast<unsigned>(_mm_movemask_epi8(
        _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n')),
                     _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\r')))));
    auto ends = static_cast<unsigned>(_mm_movemask_epi8(
        _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('#')),
                     _mm_cmpeq_epi8(bytes, _mm_set1_epi8('='))))) |
                breaks;
    if (ends != 0) {
      *stop = at + static_cast<size_t>(std::countr_zero(ends));
      return breaks != 0
                 ? at + static_cast<size_t>(std::countr_zero(breaks))
                 : FindBreak(data, at + 16, size);
    }
  }
#endif
  *stop = FindKeyEnd(data, at, size);
  return *stop < size && (data[*stop] == '#' || data[*stop] == '=')
             ? FindBreak(data, *stop, size)
             : *stop;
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

// Puts the lines of `text` (cut before its first NUL) from offset `from` to
// `to`, each where a line starts or the text's end, into `sink`, each
// followed by `end_of_line`. Lines that end so already go out as they
// are, many at a time (the whole span at once when `breaks`, the text's
// own, hold no other break); any other break becomes the line end, and so
// does the end of a last line without one.
template <typename Sink>
void PutLinesAsRead(Sink& sink, std::string_view text, size_t from, size_t to,
                    LineEnd end_of_line, const BreakCounts& breaks) {
  const char* data = text.data();
  const bool crlf = end_of_line == LineEnd::kCrLf;
  const std::string_view line_end = LineEndText(end_of_line);
  if (crlf ? breaks.AllCrLf() : breaks.AllLf()) {
    sink.Append(std::string_view(data + from, to - from));
    if (to == text.size() && from < to && data[to - 1] != '\n')
      sink.Append(line_end);
    return;
  }
  size_t run = from;
  size_t at = from;
  while (at < to) {
    size_t end = FindBreak(data, at, to);
    if (end == to) {
      sink.Append(std::string_view(data + run, to - run));
      sink.Append(line_end);
      return;
    }
    size_t after = AfterBreak(data, end, to);
    if (crlf ? after - end == 2 : data[end] == '\n') {  // the line end
      at = after;
      continue;
    }
    sink.Append(std::string_view(data + run, end - run));
    sink.Append(line_end);
    run = at = after;
  }
  sink.Append(std::string_view(data + run, to - run));
}

}  // namespace engine

#endif  // ENGINE_LINE_BREAKS_H_
