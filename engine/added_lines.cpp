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

AddedLines::Id AddedLines::AddFirst(std::uint32_t gap, std::string text) {
  auto [head, is_new] = heads_.try_emplace(gap, IdLimit());
  if (is_new) {
    if (IdLimit() == kNone) throw std::bad_alloc();
    nodes_.push_back(Node{{}, 0, gap, kNone, kNone});
  }
  return Link(head->second, std::move(text));
}

AddedLines::Id AddedLines::AddAfter(Id before, std::string text) {
  return Link(before, std::move(text));
}

AddedLines::Id AddedLines::Link(Id before, std::string text) {
  if (IdLimit() == kNone) throw std::bad_alloc();
  Id id = IdLimit();
  Id after = nodes_[before].next;
  nodes_.push_back(Node{std::move(text), 0, nodes_[before].gap, before, after});
  nodes_[before].next = id;
  if (after != kNone) nodes_[after].previous = id;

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
        nodes_[n].label = label;
        label += step;
        if (n == last) break;
      }
      return;
    }
  }
}

std::vector<std::uint32_t> AddedLines::Gaps() const {
  std::vector<std::uint32_t> gaps;
  gaps.reserve(heads_.size());
  for (const auto& [gap, head] : heads_) gaps.push_back(gap);
  std::sort(gaps.begin(), gaps.end());
  return gaps;
}

}  // namespace engine
