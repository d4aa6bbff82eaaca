#include "engine/key_index.h"

#include <algorithm>
#include <new>
#include <numeric>
#include <utility>

#include "engine/key_part.h"
#include "engine/line_breaks.h"

namespace engine {

KeyIndex::KeyIndex(std::string_view text, const HashKey& hash_key,
                   HashKeySource fresh_keys)
    : hash_key_(hash_key),
      fresh_keys_(std::move(fresh_keys)),
      slots_(16, Slot{kNoNumber, 0}),
      short_(TextBeforeNul(text).size() <= std::uint64_t{0xFFFFFFFF}) {
  text = TextBeforeNul(text);
  if (short_) {
    Build(text, short_offsets_);
  } else {
    Build(text, long_offsets_);
  }
}

// Two passes: the first cuts the lines, numbers their key parts and notes
// each keyed line's key and offset; the second, a counting sort of those
// notes by key, lists each key's lines in document order without reading
// the text again. Every line but the last ends in a CR or an LF, which
// bounds their number.
template <typename Offset>
void KeyIndex::Build(std::string_view text,
                     platform::LargeVector<Offset>& offsets) {
  size_t most_lines = std::count(text.begin(), text.end(), '\n') +
                      std::count(text.begin(), text.end(), '\r') + 1;
  platform::LargeVector<KeyNumber> key_of_keyed;
  platform::LargeVector<Offset> offset_of_keyed;
  // Address space only: pages are touched as lines are noted.
  key_of_keyed.reserve(most_lines);
  offset_of_keyed.reserve(most_lines);
  keys_.reserve(most_lines);
  std::vector<std::uint32_t> counts;
  const char* text_end = text.data() + text.size();
  ForEachLineAndKeyPart(text, [&](std::string_view line, std::string_view key) {
    ++line_count_;
    const char* end = line.data() + line.size();
    if (end != text_end)
      breaks_.Count(text.data(), static_cast<size_t>(end - text.data()),
                    text.size());
    if (key.empty()) return;
    KeyNumber k = Number(key);
    if (k == counts.size()) counts.push_back(0);
    ++counts[k];
    key_of_keyed.push_back(k);
    offset_of_keyed.push_back(static_cast<Offset>(line.data() - text.data()));
  });
  if (key_of_keyed.size() >= kNoNumber) throw std::bad_alloc();

  key_start_.assign(counts.size() + 1, 0);
  std::partial_sum(counts.begin(), counts.end(), key_start_.begin() + 1);
  std::vector<std::uint32_t>& next = counts;
  std::copy(key_start_.begin(), key_start_.end() - 1, next.begin());
  offsets.resize(key_of_keyed.size());
  for (size_t i = 0; i < key_of_keyed.size(); ++i)
    offsets[next[key_of_keyed[i]]++] = offset_of_keyed[i];
}

// Reads the key's probe run; a key not in it may be in the ordered map.
// `free` gets the first free slot of the run, or stays kNoSlot.
KeyIndex::KeyNumber KeyIndex::Probe(std::string_view key, std::uint64_t hash,
                                    std::uint64_t& free) const {
  const std::uint64_t mask = slots_.size() - 1;
  const std::uint32_t tag = static_cast<std::uint32_t>(hash >> 32);
  std::uint64_t at = hash & mask;
  for (int probe = 0; probe < kMaxProbes; ++probe, at = (at + 1) & mask) {
    const Slot& slot = slots_[at];
    if (slot.number == kNoNumber) {
      free = at;
      return kNoNumber;
    }
    if (slot.tag == tag && keys_[slot.number].text == key) return slot.number;
  }
  return kNoNumber;
}

KeyIndex::KeyNumber KeyIndex::Lookup(std::string_view key,
                                     std::uint64_t hash) const {
  std::uint64_t free = kNoSlot;
  KeyNumber k = Probe(key, hash, free);
  if (k != kNoNumber || ordered_.empty()) return k;
  auto found = ordered_.find({hash, key});
  return found == ordered_.end() ? kNoNumber : found->second;
}

KeyIndex::KeyNumber KeyIndex::Find(std::string_view key) const {
  if (key.empty()) return kNoNumber;
  return Lookup(key, SipHash(hash_key_, key));
}

std::uint64_t KeyIndex::LoadSlot(std::string_view key) const {
  std::uint64_t hash = SipHash(hash_key_, key);
  __builtin_prefetch(slots_.data() + (hash & (slots_.size() - 1)));
  return hash;
}

KeyIndex::KeyNumber KeyIndex::LoadEntry(std::uint64_t hash) const {
  const std::uint64_t mask = slots_.size() - 1;
  const std::uint32_t tag = static_cast<std::uint32_t>(hash >> 32);
  std::uint64_t at = hash & mask;
  for (int probe = 0; probe < kMaxProbes; ++probe, at = (at + 1) & mask) {
    const Slot& slot = slots_[at];
    if (slot.number == kNoNumber) return kNoNumber;
    if (slot.tag == tag) {
      __builtin_prefetch(keys_.data() + slot.number);
      if (slot.number + 1 < key_start_.size())
        __builtin_prefetch(key_start_.data() + slot.number);
      return slot.number;
    }
  }
  return kNoNumber;
}

void KeyIndex::LoadFirstLine(KeyNumber number, int lines) const {
  if (number >= keys_.size()) return;
  const char* text = keys_[number].text.data();
  for (int line = 0; line < lines; ++line) __builtin_prefetch(text + 64 * line);
  if (number + 1 >= key_start_.size()) return;
  std::uint32_t first = key_start_[number];
  if (short_) {
    if (first < short_offsets_.size())
      __builtin_prefetch(short_offsets_.data() + first);
  } else if (first < long_offsets_.size()) {
    __builtin_prefetch(long_offsets_.data() + first);
  }
}

KeyIndex::KeyNumber KeyIndex::Add(std::string_view key) {
  KeyNumber k = Number(key);
  // A key numbered after the index was built has no lines as read.
  if (k + 1 == key_start_.size()) key_start_.push_back(key_start_.back());
  return k;
}

KeyIndex::KeyNumber KeyIndex::Number(std::string_view key) {
  std::uint64_t hash = SipHash(hash_key_, key);
  std::uint64_t free = kNoSlot;
  KeyNumber k = Probe(key, hash, free);
  if (k == kNoNumber) {
    auto place = ordered_.end();
    if (!ordered_.empty()) {
      place = ordered_.lower_bound({hash, key});
      if (place != ordered_.end() && place->first.first == hash &&
          place->first.second == key)
        return place->second;
    }
    if (keys_.size() + 1 >= kNoNumber) throw std::bad_alloc();
    k = static_cast<KeyNumber>(keys_.size());
    keys_.push_back(Known{key, hash});
    if (free != kNoSlot) {
      slots_[free] = Slot{k, static_cast<std::uint32_t>(hash >> 32)};
    } else {
      ordered_.emplace_hint(place, std::make_pair(hash, key), k);
    }
    if (keys_.size() * 2 > slots_.size()) Grow();
    RekeyIfFlooded();
  }
  return k;
}

bool KeyIndex::PlaceInTable(KeyNumber number) {
  const std::uint64_t mask = slots_.size() - 1;
  std::uint64_t hash = keys_[number].hash;
  std::uint64_t at = hash & mask;
  for (int probe = 0; probe < kMaxProbes; ++probe, at = (at + 1) & mask) {
    if (slots_[at].number == kNoNumber) {
      slots_[at] = Slot{number, static_cast<std::uint32_t>(hash >> 32)};
      return true;
    }
  }
  return false;
}

// Every key of the table is placed anew where it fits, else in the ordered
// map. The keys of a small map (a few long runs among random keys, as in a
// small table) go back to the table where they now fit; a large one (keys
// built to collide) stays as it is.
void KeyIndex::Grow() {
  platform::LargeVector<Slot> old(slots_.size() * 2, Slot{kNoNumber, 0});
  old.swap(slots_);
  for (const Slot& slot : old) {
    if (slot.number != kNoNumber && !PlaceInTable(slot.number))
      ordered_.emplace(
          std::make_pair(keys_[slot.number].hash, keys_[slot.number].text),
          slot.number);
  }
  if (ordered_.size() * 8 > keys_.size()) return;
  for (auto at = ordered_.begin(); at != ordered_.end();)
    at = PlaceInTable(at->second) ? ordered_.erase(at) : std::next(at);
}

void KeyIndex::RekeyIfFlooded() {
  if (rekeys_ == kMaxRekeys || no_more_keys_ ||
      ordered_.size() <= std::max(kFloodFloor, keys_.size() / 32))
    return;
  std::optional<HashKey> fresh = fresh_keys_();
  // A new key is only a defence: without one the ordered map still bounds
  // every look-up, so the index keeps it and asks for no more keys.
  if (!fresh) {
    no_more_keys_ = true;
    return;
  }
  ++rekeys_;
  hash_key_ = *fresh;
  for (Known& known : keys_) known.hash = SipHash(hash_key_, known.text);
  ordered_.clear();
  std::fill(slots_.begin(), slots_.end(), Slot{kNoNumber, 0});
  for (KeyNumber k = 0; k < keys_.size(); ++k) {
    if (!PlaceInTable(k))
      ordered_.emplace(std::make_pair(keys_[k].hash, keys_[k].text), k);
  }
}

std::uint32_t KeyIndex::Live(std::uint32_t place) {
  while (IsTakenOut(place)) {
    std::uint32_t& next = taken_out_.find(place)->second;
    if (IsTakenOut(next)) next = taken_out_.find(next)->second;
    place = next;
  }
  return place;
}

std::uint32_t KeyIndex::PlaceOf(KeyNumber number, std::uint64_t offset) const {
  auto search = [&](const auto& offsets) {
    auto begin = offsets.begin() + key_start_[number];
    auto end = offsets.begin() + key_start_[number + 1];
    return static_cast<std::uint32_t>(
        std::lower_bound(begin, end, offset) - offsets.begin());
  };
  return short_ ? search(short_offsets_) : search(long_offsets_);
}

std::uint64_t KeyIndex::FirstLine(KeyNumber number, std::uint64_t start) {
  std::uint32_t place = Live(PlaceOf(number, start));
  return place < key_start_[number + 1] ? OffsetAt(place) : kNoLine;
}

void KeyIndex::TakeOut(KeyNumber number, std::uint64_t offset) {
  std::uint32_t place = PlaceOf(number, offset);
  if (taken_marks_.empty()) {
    size_t places = short_ ? short_offsets_.size() : long_offsets_.size();
    taken_marks_.assign(places / 64 + 1, 0);
  }
  taken_marks_[place / 64] |= std::uint64_t{1} << (place % 64);
  taken_out_[place] = place + 1;
}

}  // namespace engine
