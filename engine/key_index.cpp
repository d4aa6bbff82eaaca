#include "engine/key_index.h"

#include <algorithm>
#include <functional>
#include <numeric>

#include "engine/key_lookup.h"

namespace engine {
namespace {

std::uint64_t HashOf(std::string_view key) {
  return std::hash<std::string_view>{}(key);
}

std::uint32_t HighHalf(std::uint64_t hash) {
  return static_cast<std::uint32_t>(hash >> 32);
}

}  // namespace

KeyIndex::KeyIndex(const LineBuffer& lines) : lines_(lines) {
  const std::uint32_t count = lines.Count();
  std::uint64_t slot_count = 16;
  while (slot_count < 2 * std::uint64_t{count}) slot_count *= 2;
  slots_.assign(slot_count, kNone);
  const std::uint64_t mask = slot_count - 1;

  // First pass: number the key parts and count their lines. next_in_ holds
  // each line's key number until it takes up its own role below.
  std::vector<std::uint32_t>& key_of_line = next_in_;
  key_of_line.assign(count, kNone);
  for (std::uint32_t i = 0; i < count; ++i) {
    std::string_view key = KeyPartOf(lines.Get(i));
    if (key.empty()) continue;
    std::uint64_t hash = HashOf(key);
    std::uint64_t slot = hash & mask;
    while (slots_[slot] != kNone &&
           (key_hash_[slots_[slot]] != HighHalf(hash) ||
            KeyPartOf(lines.Get(key_line_[slots_[slot]])) != key))
      slot = (slot + 1) & mask;
    if (slots_[slot] == kNone) {
      slots_[slot] = static_cast<std::uint32_t>(key_line_.size());
      key_line_.push_back(i);
      key_hash_.push_back(HighHalf(hash));
      key_start_.push_back(0);
    }
    key_of_line[i] = slots_[slot];
    ++key_start_[slots_[slot]];
  }

  // Second pass: a counting sort of the lines by key number. Filling from
  // the back keeps each key's lines in increasing order and leaves every
  // key_start_ at the beginning of its key's lines.
  key_start_.push_back(0);
  std::partial_sum(key_start_.begin(), key_start_.end(), key_start_.begin());
  lines_by_key_.resize(key_start_.back());
  for (std::uint32_t i = count; i-- > 0;) {
    if (key_of_line[i] != kNone) lines_by_key_[--key_start_[key_of_line[i]]] = i;
  }

  next_in_.resize(lines_by_key_.size() + 1);
  std::iota(next_in_.begin(), next_in_.end(), 0);
}

std::uint32_t KeyIndex::KeyOf(std::string_view key, std::uint64_t hash) const {
  const std::uint64_t mask = slots_.size() - 1;
  for (std::uint64_t slot = hash & mask; slots_[slot] != kNone;
       slot = (slot + 1) & mask) {
    std::uint32_t k = slots_[slot];
    if (key_hash_[k] == HighHalf(hash) &&
        KeyPartOf(lines_.Get(key_line_[k])) == key)
      return k;
  }
  return kNone;
}

std::uint32_t KeyIndex::Live(std::uint32_t at) {
  while (next_in_[at] != at) {
    next_in_[at] = next_in_[next_in_[at]];
    at = next_in_[at];
  }
  return at;
}

std::uint32_t KeyIndex::Find(std::string_view key, std::uint32_t start) {
  if (key.empty()) return kNone;
  std::uint32_t k = KeyOf(key, HashOf(key));
  if (k == kNone) return kNone;
  const std::uint32_t* begin = lines_by_key_.data() + key_start_[k];
  const std::uint32_t* end = lines_by_key_.data() + key_start_[k + 1];
  const std::uint32_t* at = std::lower_bound(begin, end, start);
  std::uint32_t place =
      Live(static_cast<std::uint32_t>(at - lines_by_key_.data()));
  return place < key_start_[k + 1] ? lines_by_key_[place] : kNone;
}

void KeyIndex::TakeOut(std::uint32_t line) {
  std::string_view key = KeyPartOf(lines_.Get(line));
  if (key.empty()) return;
  std::uint32_t k = KeyOf(key, HashOf(key));
  const std::uint32_t* begin = lines_by_key_.data() + key_start_[k];
  const std::uint32_t* end = lines_by_key_.data() + key_start_[k + 1];
  std::uint32_t place = static_cast<std::uint32_t>(
      std::lower_bound(begin, end, line) - lines_by_key_.data());
  next_in_[place] = place + 1;
}

}  // namespace engine
