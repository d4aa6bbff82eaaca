#include "engine/revert_blocks.h"

#include <dtl/dtl.hpp>

#include <algorithm>
#include <utility>

#include "engine/line_breaks.h"
#include "engine/text.h"

namespace engine {
namespace {

constexpr std::int64_t kNotKept = -1;

// For each line of R, the line of C the diff keeps it as, or kNotKept.
// The lines both start and end with are kept as they stand; only the
// lines between go to the library's diff.
std::optional<std::vector<std::int64_t>> KeptLines(const LineList& r,
                                                   const LineList& c) {
  std::size_t front = 0;
  while (front < r.size() && front < c.size() && r[front] == c[front])
    ++front;
  std::size_t back = 0;
  while (back < r.size() - front && back < c.size() - front &&
         r[r.size() - 1 - back] == c[c.size() - 1 - back])
    ++back;
  std::size_t r_middle = r.size() - front - back;
  std::size_t c_middle = c.size() - front - back;
  // Lines only inserted or only taken out need no diff at all.
  if (r_middle > 0 && c_middle > 0 && r_middle + c_middle > kDiffBound)
    return std::nullopt;
  std::vector<std::int64_t> kept(r.size(), kNotKept);
  for (std::size_t i = 0; i < front; ++i)
    kept[i] = static_cast<std::int64_t>(i);
  for (std::size_t i = 0; i < back; ++i)
    kept[r.size() - 1 - i] = static_cast<std::int64_t>(c.size() - 1 - i);
  if (r_middle > 0 && c_middle > 0) {
    LineList from(r.begin() + front, r.begin() + front + r_middle);
    LineList to(c.begin() + front, c.begin() + front + c_middle);
    dtl::Diff<std::string_view> diff(from, to);
    diff.onHuge();
    diff.compose();
    for (const auto& [line, info] : diff.getSes().getSequence()) {
      if (info.type != dtl::SES_COMMON) continue;
      kept[front + static_cast<std::size_t>(info.beforeIdx - 1)] =
          static_cast<std::int64_t>(front) + info.afterIdx - 1;
    }
  }
  return kept;
}

// How often and where each line of C stands, by its text. The counts come
// from the lines' hashes under a key of the run, in a table of their own;
// the places, needed only for a text that C holds more than once, from the
// hashes sorted with their places, made when first asked for.
class LinePlaces {
 public:
  LinePlaces(const LineList& c, const HashKey& key) : c_(c), key_(key) {
    std::size_t size = 16;
    while (size < 2 * c.size()) size *= 2;
    counts_.resize(size);
    std::vector<std::uint64_t> hashes;
    hashes.reserve(c.size());
    for (std::string_view line : c) hashes.push_back(SipHash(key_, line));
    // The slots are far apart in memory: each is loaded a few lines ahead
    // of its turn.
    constexpr std::size_t kAhead = 16;
    std::size_t mask = size - 1;
    for (std::size_t i = 0; i < hashes.size(); ++i) {
      if (i + kAhead < hashes.size())
        __builtin_prefetch(counts_.data() +
                           (static_cast<std::size_t>(hashes[i + kAhead]) & mask));
      ++SlotOf(hashes[i]).count;
    }
  }

  // How many lines of C hash as `line` does: at least those equal to it.
  std::uint32_t CountOf(std::string_view line) const {
    return SlotOf(SipHash(key_, line)).count;
  }

  // The lines of C that hash as `line` does, in order.
  std::vector<std::size_t> PlacesOf(std::string_view line) {
    if (places_.empty()) {
      places_.reserve(c_.size());
      for (std::size_t i = 0; i < c_.size(); ++i)
        places_.push_back({SipHash(key_, c_[i]), i});
      std::sort(places_.begin(), places_.end());
    }
    std::uint64_t hash = SipHash(key_, line);
    auto at = std::lower_bound(places_.begin(), places_.end(), Place{hash, 0});
    std::vector<std::size_t> lines;
    for (; at != places_.end() && at->hash == hash; ++at)
      lines.push_back(at->line);
    return lines;
  }

 private:
  struct Count {
    std::uint64_t hash = 0;
    std::uint32_t count = 0;
  };
  struct Place {
    std::uint64_t hash;
    std::size_t line;
    bool operator<(const Place& other) const {
      return hash != other.hash ? hash < other.hash : line < other.line;
    }
  };

  // The slot of `hash`: its own, or the empty one where it would go. The
  // table is at least twice as large as C has lines, so one is empty.
  Count& SlotOf(std::uint64_t hash) {
    std::size_t mask = counts_.size() - 1;
    std::size_t at = static_cast<std::size_t>(hash) & mask;
    while (counts_[at].count != 0 && counts_[at].hash != hash)
      at = (at + 1) & mask;
    counts_[at].hash = hash;
    return counts_[at];
  }
  const Count& SlotOf(std::uint64_t hash) const {
    std::size_t mask = counts_.size() - 1;
    std::size_t at = static_cast<std::size_t>(hash) & mask;
    while (counts_[at].count != 0 && counts_[at].hash != hash)
      at = (at + 1) & mask;
    return counts_[at];
  }

  const LineList& c_;
  HashKey key_;
  std::vector<Count> counts_;
  std::vector<Place> places_;
};

// How often R's lines [first, end) stand together in C, counted up to 2.
// When the rarest of them stands in C once at most, so does the whole.
int Occurrences(const LineList& r, std::size_t first, std::size_t end,
                const LineList& c, LinePlaces& places) {
  std::size_t rarest = first;
  std::uint32_t fewest = places.CountOf(r[first]);
  for (std::size_t i = first + 1; i < end && fewest > 1; ++i) {
    std::uint32_t count = places.CountOf(r[i]);
    if (count < fewest) {
      rarest = i;
      fewest = count;
    }
  }
  if (fewest <= 1) return static_cast<int>(fewest);
  std::size_t offset = rarest - first;
  std::size_t length = end - first;
  int count = 0;
  for (std::size_t at : places.PlacesOf(r[rarest])) {
    if (at < offset || at - offset + length > c.size()) continue;
    std::size_t start = at - offset;
    if (std::equal(r.begin() + first, r.begin() + end, c.begin() + start) &&
        ++count == 2)
      break;
  }
  return count;
}

}  // namespace

LineList CutLines(std::string_view text) {
  text = WithoutByteOrderMark(text);
  std::size_t count = 0;
  ForEachLine(text, [&count](std::string_view) { ++count; });
  LineList lines;
  lines.reserve(count);
  ForEachLine(text, [&lines](std::string_view line) { lines.push_back(line); });
  return lines;
}

std::optional<std::vector<RevertBlock>> BlocksOf(const RunEdits& edits,
                                                 std::size_t b_count,
                                                 std::size_t r_count) {
  std::vector<RevertBlock> blocks;
  std::optional<RevertBlock> open;
  std::size_t r = 0;
  std::size_t next_commented = 0;
  std::size_t next_inserted = 0;
  // A line the run made, standing for B's lines up to `b_end`.
  auto made = [&](std::size_t b_begin, std::size_t b_end) {
    if (!open) open = RevertBlock{r, r, b_begin, b_begin};
    open->r_end = ++r;
    open->b_end = b_end;
  };
  for (std::size_t i = 0; i < b_count; ++i) {
    const auto line = static_cast<std::int64_t>(i + 1);
    if (next_commented < edits.commented_out.size() &&
        edits.commented_out[next_commented].line == line) {
      ++next_commented;
      made(i, i + 1);
    } else {
      if (open) blocks.push_back(*open);
      open.reset();
      ++r;
    }
    while (next_inserted < edits.inserted.size() &&
           edits.inserted[next_inserted].after == line) {
      ++next_inserted;
      made(i + 1, i + 1);
    }
  }
  if (open) blocks.push_back(*open);
  if (next_commented != edits.commented_out.size() ||
      next_inserted != edits.inserted.size() || r != r_count)
    return std::nullopt;
  // A single line of R between two blocks is the context of both.
  std::vector<RevertBlock> merged;
  for (const RevertBlock& block : blocks) {
    if (!merged.empty() && block.r_begin <= merged.back().r_end + 1) {
      merged.back().r_end = block.r_end;
      merged.back().b_end = block.b_end;
    } else {
      merged.push_back(block);
    }
  }
  return merged;
}

std::optional<std::vector<PlacedBlock>> PlaceBlocks(
    const LineList& r, const LineList& c,
    const std::vector<RevertBlock>& blocks, const HashKey& key) {
  std::optional<std::vector<std::int64_t>> kept = KeptLines(r, c);
  if (!kept) return std::nullopt;
  std::optional<LinePlaces> places;
  std::vector<PlacedBlock> placed;
  for (const RevertBlock& block : blocks) {
    PlacedBlock result{.block = block};
    std::size_t first = block.r_begin > 0 ? block.r_begin - 1 : 0;
    std::size_t end = block.r_end < r.size() ? block.r_end + 1 : block.r_end;
    bool clean = true;
    for (std::size_t i = first; i < end && clean; ++i)
      clean = (*kept)[i] != kNotKept &&
              (i == first || (*kept)[i] == (*kept)[i - 1] + 1);
    if (clean && block.r_begin == 0) clean = r.empty() || (*kept)[0] == 0;
    if (clean && block.r_end == r.size())
      clean = (*kept)[end - 1] == static_cast<std::int64_t>(c.size()) - 1;
    // A block at the start or the end of the file is unique by its edge.
    if (clean && block.r_begin > 0 && block.r_end < r.size()) {
      if (!places) places.emplace(c, key);
      clean = Occurrences(r, first, end, c, *places) == 1;
    }
    result.clean = clean;
    if (clean) {
      // A block without lines at the very end stands after C's last line.
      result.c_begin = block.r_begin < r.size()
                           ? static_cast<std::size_t>((*kept)[block.r_begin])
                           : c.size();
    } else {
      std::size_t above = block.r_begin;
      while (above > 0 && (*kept)[above - 1] == kNotKept) --above;
      result.c_from =
          above > 0 ? static_cast<std::size_t>((*kept)[above - 1]) + 1 : 0;
      std::size_t below = block.r_end;
      while (below < r.size() && (*kept)[below] == kNotKept) ++below;
      result.c_to = below < r.size()
                        ? static_cast<std::size_t>((*kept)[below])
                        : c.size();
    }
    placed.push_back(result);
  }
  return placed;
}

LineList PutBack(const LineList& b, const LineList& c,
                 const std::vector<PlacedBlock>& placed) {
  LineList result;
  result.reserve(c.size());
  std::size_t next = 0;
  for (const PlacedBlock& p : placed) {
    result.insert(result.end(), c.begin() + next, c.begin() + p.c_begin);
    result.insert(result.end(), b.begin() + p.block.b_begin,
                  b.begin() + p.block.b_end);
    next = p.c_begin + (p.block.r_end - p.block.r_begin);
  }
  result.insert(result.end(), c.begin() + next, c.end());
  return result;
}

}  // namespace engine
