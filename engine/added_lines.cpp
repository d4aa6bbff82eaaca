#include "engine/added_lines.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace engine {
namespace {

constexpr int kLabelBits = 62;
constexpr std::uint64_t kLabelEnd = std::uint64_t{1} << kLabelBits;

// A stretch of 2^bits labels may hold up to (2 / 1.5)^bits lines before it
// counts as crowded; any factor between 1 and 2 keeps the amortized bound.
bool Roomy(int bits, std::uint64_t count) {
  return static_cast<double>(count) <= std::pow(2.0 / 1.5, bits);
}

}  // namespace

void AddedLines::Reserve(size_t count) {
  nodes_.reserve(nodes_.size() + 2 * count);
  heads_.reserve(heads_.size() + count);
}

AddedLines::Id AddedLines::AddFirst(std::uint64_t gap, std::string_view text) {
  auto [head, is_new] = heads_.try_emplace(gap, IdLimit());
  if (is_new) {
    if (IdLimit() == kNone) throw std::bad_alloc();
    nodes_.push_back(Node{0, gap, nullptr, 0, kNone, kNone});
  }
  return Link(head->second, text);
}

AddedLines::Id AddedLines::AddAfter(Id before, std::string_view text) {
  return Link(before, text);
}

void AddedLines::Prefix(Id id, std::string_view prefix) {
  std::string_view stored = texts_.Store(prefix, text(id));
  if (stored.size() >= kNone) throw std::bad_alloc();
  nodes_[id].text = stored.data();
  nodes_[id].size = static_cast<std::uint32_t>(stored.size());
}

AddedLines::Id AddedLines::Link(Id before, std::string_view text) {
  if (IdLimit() == kNone) throw std::bad_alloc();
  Id id = IdLimit();
  Id after = nodes_[before].next;
  if (text.size() >= kNone) throw std::bad_alloc();
  nodes_.push_back(Node{0, nodes_[before].gap, texts_.Store(text).data(),
                        static_cast<std::uint32_t>(text.size()), before,
                        after});
  nodes_[before].next = id;
  if (after != kNone) nodes_[after].previous = id;

  renumbered_.clear();
  std::uint64_t low = nodes_[before].label;
  std::uint64_t high = after == kNone ? kLabelEnd : nodes_[after].label;
  if (high - low >= 2) {
    nodes_[id].label = low + (high - low) / 2;
  } else {
    Renumber(id);
  }
  return id;
}

// Finds the smallest aligned stretch of labels around the new line that is
// not crowded, and spreads the lines in it evenly over it. The head of a gap
// is always the first line of any stretch it falls in, whose start is then
// 0, so it keeps its label.
void AddedLines::Renumber(Id id) {
  Id first = nodes_[id].previous;
  Id last = id;
  std::uint64_t count = 2;
  std::uint64_t around = nodes_[first].label;
  for (int bits = 1;; ++bits) {
    std::uint64_t size = std::uint64_t{1} << bits;
    std::uint64_t start = around & ~(size - 1);
    for (Id p = nodes_[first].previous;
         p != kNone && nodes_[p].label >= start; p = nodes_[p].previous) {
      first = p;
      ++count;
    }
    for (Id n = nodes_[last].next; n != kNone && nodes_[n].label < start + size;
         n = nodes_[n].next) {
      last = n;
      ++count;
    }
    if (bits == kLabelBits || Roomy(bits, count)) {
      std::uint64_t step = size / count;
      std::uint64_t label = start;
      for (Id n = first;; n = nodes_[n].next) {
        if (n != id && nodes_[n].label != label) renumbered_.push_back(n);
        nodes_[n].label = label;
        label += step;
        if (n == last) break;
      }
      return;
    }
  }
}

std::vector<std::pair<std::uint64_t, AddedLines::Id>> AddedLines::Gaps()
    const {
  std::vector<std::pair<std::uint64_t, Id>> gaps;
  gaps.reserve(heads_.size());
  for (const auto& [gap, head] : heads_) gaps.emplace_back(gap, nodes_[head].next);
  std::sort(gaps.begin(), gaps.end());
  return gaps;
}

}  // namespace engine
