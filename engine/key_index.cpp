#include "engine/key_index.h"

#include <algorithm>
#include <functional>
#include <new>
#include <numeric>

#include "engine/key_lookup.h"
#include "engine/line_breaks.h"

namespace engine {
namespace {

std::uint64_t HashOf(std::string_view key) {
  return std::hash<std::string_view>{}(key);
}

}  // namespace

KeyIndex::KeyIndex(std::string_view text)
    : slots_(16, kNoKey),
      short_(TextBeforeNul(text).size() <= std::uint64_t{0xFFFFFFFF}) {
  text = TextBeforeNul(text);
  // First pass: number the key parts and count each one's lines. Every
  // line but the last ends in a CR or an LF, which bounds their number.
  platform::LargeVector<Key> key_of_line;
  size_t most_lines = std::count(text.begin(), text.end(), '\n') +
                      std::count(text.begin(), text.end(), '\r') + 1;
  key_of_line.reserve(most_lines);
  // Address space only: pages are touched as keys are numbered.
  keys_.reserve(most_lines);
  std::vector<std::uint32_t> counts;
  std::uint64_t keyed = 0;
  ForEachLine(text, [&](std::string_view line) {
    std::string_view key = KeyPartOf(line);
    if (key.empty()) {
      key_of_line.push_back(kNoKey);
      return;
    }
    Key k = Number(key);
    if (k == counts.size()) counts.push_back(0);
    key_of_line.push_back(k);
    ++counts[k];
    ++keyed;
  });
  line_count_ = key_of_line.size();
  if (keyed >= kNoKey) throw std::bad_alloc();

  // Second pass: a counting sort of the lines by key number, which keeps
  // each key's lines in document order.
  key_start_.assign(counts.size() + 1, 0);
  std::partial_sum(counts.begin(), counts.end(), key_start_.begin() + 1);
  std::vector<std::uint32_t>& next = counts;
  std::copy(key_start_.begin(), key_start_.end() - 1, next.begin());
  if (short_) {
    short_offsets_.resize(keyed);
  } else {
    long_offsets_.resize(keyed);
  }
  std::uint64_t line = 0;
  ForEachLine(text, [&](std::string_view view) {
    Key k = key_of_line[line++];
    if (k == kNoKey) return;
    std::uint64_t offset = static_cast<std::uint64_t>(view.data() - text.data());
    if (short_) {
      short_offsets_[next[k]++] = static_cast<std::uint32_t>(offset);
    } else {
      long_offsets_[next[k]++] = offset;
    }
  });
}

KeyIndex::Key KeyIndex::Find(std::string_view key) const {
  const std::uint64_t mask = slots_.size() - 1;
  for (std::uint64_t slot = HashOf(key) & mask; slots_[slot] != kNoKey;
       slot = (slot + 1) & mask) {
    if (keys_[slots_[slot]] == key) return slots_[slot];
  }
  return kNoKey;
}

KeyIndex::Key KeyIndex::Add(std::string_view key) {
  Key k = Number(key);
  // A key numbered after the index was built has no lines as read.
  if (k + 1 == key_start_.size()) key_start_.push_back(key_start_.back());
  return k;
}

KeyIndex::Key KeyIndex::Number(std::string_view key) {
  const std::uint64_t mask = slots_.size() - 1;
  std::uint64_t slot = HashOf(key) & mask;
  for (; slots_[slot] != kNoKey; slot = (slot + 1) & mask) {
    if (keys_[slots_[slot]] == key) return slots_[slot];
  }
  if (keys_.size() + 1 >= kNoKey) throw std::bad_alloc();
  Key k = static_cast<Key>(keys_.size());
  keys_.push_back(key);
  slots_[slot] = k;
  if (keys_.size() * 2 > slots_.size()) Grow();
  return k;
}

void KeyIndex::Grow() {
  slots_.assign(slots_.size() * 2, kNoKey);
  const std::uint64_t mask = slots_.size() - 1;
  for (Key k = 0; k < keys_.size(); ++k) {
    std::uint64_t slot = HashOf(keys_[k]) & mask;
    while (slots_[slot] != kNoKey) slot = (slot + 1) & mask;
    slots_[slot] = k;
  }
}

std::uint32_t KeyIndex::Live(std::uint32_t place) {
  for (auto out = taken_out_.find(place); out != taken_out_.end();
       out = taken_out_.find(place)) {
    auto next = taken_out_.find(out->second);
    if (next != taken_out_.end()) out->second = next->second;
    place = out->second;
  }
  return place;
}

std::uint32_t KeyIndex::PlaceOf(Key key, std::uint64_t offset) const {
  auto search = [&](const auto& offsets) {
    auto begin = offsets.begin() + key_start_[key];
    auto end = offsets.begin() + key_start_[key + 1];
    return static_cast<std::uint32_t>(
        std::lower_bound(begin, end, offset) - offsets.begin());
  };
  return short_ ? search(short_offsets_) : search(long_offsets_);
}

std::uint64_t KeyIndex::FirstLine(Key key, std::uint64_t start) {
  std::uint32_t place = Live(PlaceOf(key, start));
  return place < key_start_[key + 1] ? OffsetAt(place) : kNoLine;
}

void KeyIndex::TakeOut(Key key, std::uint64_t offset) {
  std::uint32_t place = PlaceOf(key, offset);
  taken_out_[place] = place + 1;
}

}  // namespace engine
