// KeyIndex: for the lines of a file as read, which lines carry each key part
// (KeyPartOf), in document order, so that "the first line at or after i
// whose key part is k" costs one hash look-up and one binary search instead
// of a scan. A line whose key part changes is taken out; the index never
// learns new lines (AddedLines and IndexedLines keep those).
//
// Memory: about 20 bytes a line and 12 a distinct key part, beside the
// LineBuffer it reads and must outlive it.

#ifndef ENGINE_KEY_INDEX_H_
#define ENGINE_KEY_INDEX_H_

#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/line_buffer.h"

namespace engine {

class KeyIndex {
 public:
  static constexpr std::uint32_t kNone = ~std::uint32_t{0};

  explicit KeyIndex(const LineBuffer& lines);

  // The first line at or after `start` whose key part equals `key` and that
  // was not taken out, or kNone. An empty `key` is never found.
  std::uint32_t Find(std::string_view key, std::uint32_t start);

  // Takes line `line` out, for good; its key part is that of its text as
  // read. A line without a key part is in no list and stays as it is.
  void TakeOut(std::uint32_t line);

 private:
  std::uint32_t KeyOf(std::string_view key, std::uint64_t hash) const;
  std::uint32_t Live(std::uint32_t at);

  const LineBuffer& lines_;
  // Key k's lines are lines_by_key_[key_start_[k]] up to, not including,
  // lines_by_key_[key_start_[k + 1]], in increasing order.
  std::vector<std::uint32_t> lines_by_key_;
  std::vector<std::uint32_t> key_start_;
  // Per key: its first line (which gives its text) and the high half of
  // its hash, which spares most text comparisons.
  std::vector<std::uint32_t> key_line_;
  std::vector<std::uint32_t> key_hash_;
  // Open addressing: key numbers, kNone where free.
  std::vector<std::uint32_t> slots_;
  // For each place in lines_by_key_: itself while its line is in, else a
  // later place to look (a union-find with path halving; the last place is
  // a sentinel that is always in).
  std::vector<std::uint32_t> next_in_;
};

}  // namespace engine

#endif  // ENGINE_KEY_INDEX_H_
