// AddedLines: the lines a run inserts between the lines of the file as read.
// Each added line lives in the gap after one original line, and within its
// gap it carries a label that grows in document order, so any two lines
// compare by (gap, label) in constant time. Labels are renumbered over a
// small stretch when two neighbours leave no room between them (the
// order-maintenance list of Bender, Cole, Demaine, Farach-Colton and Zito):
// an insert costs O(log n) amortized, and the order of existing lines never
// changes.

#ifndef ENGINE_ADDED_LINES_H_
#define ENGINE_ADDED_LINES_H_

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace engine {

class AddedLines {
 public:
  using Id = std::uint32_t;
  static constexpr Id kNone = ~Id{0};

  // Adds `text` first in the gap after original line `gap`, that is
  // directly after that line. Throws std::bad_alloc when the ids run out.
  Id AddFirst(std::uint32_t gap, std::string text);
  // Adds `text` directly after the added line `before`.
  Id AddAfter(Id before, std::string text);

  // Ids run from 0 to below IdLimit(); ids that never came from AddFirst or
  // AddAfter belong to no line.
  Id IdLimit() const { return static_cast<Id>(nodes_.size()); }

  std::uint32_t gap(Id id) const { return nodes_[id].gap; }
  // Above 0, and greater for later lines of the same gap.
  std::uint64_t label(Id id) const { return nodes_[id].label; }
  const std::string& text(Id id) const { return nodes_[id].text; }
  void set_text(Id id, std::string text) { nodes_[id].text = std::move(text); }

  // The gaps that hold lines, in increasing order.
  std::vector<std::uint32_t> Gaps() const;
  // The first line of a gap that holds lines, then each next one; kNone
  // after the last.
  Id First(std::uint32_t gap) const { return nodes_[heads_.at(gap)].next; }
  Id Next(Id id) const { return nodes_[id].next; }

 private:
  struct Node {
    std::string text;
    std::uint64_t label;
    std::uint32_t gap;
    Id previous;
    Id next;
  };

  Id Link(Id before, std::string text);
  void Renumber(Id id);

  // Each gap starts with a head that holds no line and keeps the label 0.
  std::vector<Node> nodes_;
  std::unordered_map<std::uint32_t, Id> heads_;
};

}  // namespace engine

#endif  // ENGINE_ADDED_LINES_H_
