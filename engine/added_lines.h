// AddedLines: the lines a run inserts between the lines of the file as read.
// Each added line lives in the gap after one original line (a gap is named
// by any number that grows with the original lines, such as their offsets),
// and within its gap it carries a label that grows in document order, so
// any two added lines compare by (gap, label) in constant time. Labels are
// renumbered over a small stretch when two neighbours leave no room between
// them (the order-maintenance list of Bender, Cole, Demaine, Farach-Colton
// and Zito): an insert costs O(log n) amortized, and the order of existing
// lines never changes. Texts are kept in large blocks, not one allocation
// per line.

#ifndef ENGINE_ADDED_LINES_H_
#define ENGINE_ADDED_LINES_H_

#include <cstdint>
#include <memory_resource>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/sip_hash.h"
#include "engine/text_store.h"
#include "platform/large_pages.h"

namespace engine {

class AddedLines {
 public:
  using Id = std::uint32_t;
  static constexpr Id kNone = ~Id{0};

  // Gaps are hashed under `hash_key`.
  explicit AddedLines(const HashKey& hash_key)
      : heads_(0, KeyedHash{hash_key}, &head_nodes_) {}

  // Makes room for `count` more lines without moving any.
  void Reserve(size_t count);

  // Adds `text` first in the gap after original line `gap`, that is
  // directly after that line. Throws std::bad_alloc when the ids run out.
  Id AddFirst(std::uint64_t gap, std::string_view text);
  // Adds `text` directly after the added line `before`.
  Id AddAfter(Id before, std::string_view text);

  // Ids run from 0 to below IdLimit(); ids that never came from AddFirst or
  // AddAfter belong to no line.
  Id IdLimit() const { return static_cast<Id>(nodes_.size()); }

  std::uint64_t gap(Id id) const { return nodes_[id].gap; }
  // Above 0, and greater for later lines of the same gap.
  std::uint64_t label(Id id) const { return nodes_[id].label; }
  std::string_view text(Id id) const {
    return std::string_view(nodes_[id].text, nodes_[id].size);
  }
  // The lines whose labels the last AddFirst or AddAfter changed, beside
  // the line it added.
  const std::vector<Id>& renumbered() const { return renumbered_; }
  // Puts `prefix` before the line's text.
  void Prefix(Id id, std::string_view prefix);

  // The gaps that hold lines, in increasing order, each with its first
  // line; Next gives each next line of the gap, and kNone after the last.
  std::vector<std::pair<std::uint64_t, Id>> Gaps() const;
  Id Next(Id id) const { return nodes_[id].next; }

 private:
  struct Node {
    std::uint64_t label;
    std::uint64_t gap;
    const char* text;
    std::uint32_t size;
    Id previous;
    Id next;
  };

  Id Link(Id before, std::string_view text);
  void Renumber(Id id);

  // Each gap starts with a head that holds no line and keeps the label 0.
  platform::LargeVector<Node> nodes_;
  // The map's nodes, one per gap, come from large blocks.
  std::pmr::monotonic_buffer_resource head_nodes_;
  std::pmr::unordered_map<std::uint64_t, Id, KeyedHash> heads_;
  std::vector<Id> renumbered_;
  TextStore texts_;
};

}  // namespace engine

#endif  // ENGINE_ADDED_LINES_H_
