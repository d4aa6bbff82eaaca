/*
 * Records where each line of the text starts and works out a line's end only when it is asked for.
 */
#include "engine/line_buffer.h"

#include <limits>
#include <new>

#include "engine/line_breaks.h"

namespace engine {

LineBuffer::LineBuffer(std::string text) : text_(std::move(text)) {
  constexpr std::uint64_t kMostLines =
      std::numeric_limits<std::uint32_t>::max() - 1;
  const char* base = text_.data();
  std::uint64_t end = 0;
  ForEachLine(text_, [&](std::string_view line) {
    if (starts_.size() == kMostLines) throw std::bad_alloc();
    starts_.push_back(static_cast<std::uint64_t>(line.data() - base));
    end = starts_.back() + line.size();
  });
  // Closes the last line; for an empty text it is the only entry, so Count() gives 0.
  starts_.push_back(end);
}

std::string_view LineBuffer::Get(std::uint32_t i) const {
  std::uint64_t begin = starts_[i];
  std::uint64_t end = starts_[i + 1];
  while (end > begin && (text_[end - 1] == '\n' || text_[end - 1] == '\r'))
    --end;
  return std::string_view(text_.data() + begin, end - begin);
}

}  // namespace engine
