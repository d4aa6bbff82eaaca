// KeyIndex: numbers the key parts (KeyPartOf) of a text's lines and lists,
// for each, the lines of the text as read that carry it, in document order.
// "The first line at or after this one whose key part is k" then costs one
// hash look-up and one binary search instead of a scan. Lines are named by
// the byte offset where they start. A line whose key part changes is taken
// out; lines added later are not listed here, but their key parts can be
// numbered (Add).
//
// Memory: 4 bytes a line while it is built, then 4 a line with a key part
// (8 for a text of 4 GiB or more), about 32 a distinct key part and about
// 40 a line taken out.
// The text and every added key text must outlive the index.

#ifndef ENGINE_KEY_INDEX_H_
#define ENGINE_KEY_INDEX_H_

#include <cstdint>
#include <memory_resource>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/large_pages.h"

namespace engine {

class KeyIndex {
 public:
  using Key = std::uint32_t;
  static constexpr Key kNoKey = ~Key{0};
  static constexpr std::uint64_t kNoLine = ~std::uint64_t{0};

  // Lines cut as ForEachLine cuts them. Throws std::bad_alloc when there
  // are 2^32 - 1 distinct key parts or more.
  explicit KeyIndex(std::string_view text);

  std::uint64_t line_count() const { return line_count_; }
  // How many lines as read carry `key`, those taken out included.
  std::uint32_t LinesWith(Key key) const {
    return key_start_[key + 1] - key_start_[key];
  }

  // The number of a key part, or kNoKey when none was seen.
  Key Find(std::string_view key) const;
  // The number of a key part, numbering it when new; `key` is kept as a
  // view. Not for the empty text.
  Key Add(std::string_view key);

  // The offset of the first line at or after offset `start` that carries
  // `key` and was not taken out, or kNoLine.
  std::uint64_t FirstLine(Key key, std::uint64_t start);
  // Takes out the line at `offset`, which carries `key`, for good.
  void TakeOut(Key key, std::uint64_t offset);

 private:
  Key Number(std::string_view key);
  void Grow();
  std::uint32_t Live(std::uint32_t place);
  // The first place of key k whose offset is at or after `offset`.
  std::uint32_t PlaceOf(Key key, std::uint64_t offset) const;
  std::uint64_t OffsetAt(std::uint32_t place) const {
    return short_ ? short_offsets_[place] : long_offsets_[place];
  }

  std::uint64_t line_count_ = 0;
  // Open addressing over the key texts: key numbers, kNoKey where free.
  platform::LargeVector<std::string_view> keys_;
  platform::LargeVector<Key> slots_;
  // The offsets of key k's lines are at the places from key_start_[k] up to,
  // not including, key_start_[k + 1], in increasing order: in
  // short_offsets_ for a text below 4 GiB, else in long_offsets_.
  platform::LargeVector<std::uint32_t> short_offsets_;
  platform::LargeVector<std::uint64_t> long_offsets_;
  bool short_;
  std::vector<std::uint32_t> key_start_;
  // For each place whose line was taken out, a later place to look
  // (union-find with path halving); a place not listed is in. Few lines
  // are taken out, so only they cost memory.
  std::pmr::monotonic_buffer_resource taken_out_nodes_;
  std::pmr::unordered_map<std::uint32_t, std::uint32_t> taken_out_{
      &taken_out_nodes_};
};

}  // namespace engine

#endif  // ENGINE_KEY_INDEX_H_
