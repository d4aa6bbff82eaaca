// LineBuffer: a file's text as read, kept in one piece, with its lines as
// views into it, cut as ForEachLine cuts them. Beyond the text it costs
// eight bytes a line; no line is copied.

#ifndef ENGINE_LINE_BUFFER_H_
#define ENGINE_LINE_BUFFER_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class LineBuffer {
 public:
  // Throws std::bad_alloc for a text of 2^32 - 1 lines or more, which the
  // indexed engine cannot number.
  explicit LineBuffer(std::string text);

  std::uint32_t Count() const {
    return static_cast<std::uint32_t>(starts_.size() - 1);
  }
  // Line i without its break; i is below Count().
  std::string_view Get(std::uint32_t i) const;

 private:
  std::string text_;
  // Where each line starts, then where the last line's text ends. A line
  // runs to the next start, less its break (the line itself holds no CR or
  // LF, so the break is whatever CR and LF bytes end that stretch).
  std::vector<std::uint64_t> starts_;
};

}  // namespace engine

#endif  // ENGINE_LINE_BUFFER_H_
