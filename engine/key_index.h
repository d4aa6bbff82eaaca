// KeyIndex: numbers the key parts (KeyPartOf) of a text's lines and lists,
// for each, the lines of the text as read that carry it, in document order.
// "The first line at or after this one whose key part is k" then costs one
// hash look-up and one binary search instead of a scan. Lines are named by
// the byte offset where they start. A line whose key part changes is taken
// out; lines added later are not listed here, but their key parts can be
// numbered (Add).
//
// The key parts come from a file another user may have written against us,
// so they are hashed with SipHash under a key the run chose at random, and
// no text makes a look-up worse than logarithmic: a key part whose probe
// run in the table reaches kMaxProbes slots goes to an ordered map instead
// (by hash, then text), where finding it takes O(log n) comparisons.
// Random key parts almost never get there; when more than
// max(kFloodFloor, key parts / 32) of them are there, the key parts were
// built against the hash key (which then leaked), so the index draws a
// fresh one and places every key part again under it. It does so at most
// kMaxRekeys times, after which the map stays as it is: no text makes a
// run place its key parts over and over.
//
// Memory: 8 bytes a line with a key part while it is built (12 for a text
// of 4 GiB or more), then 4 a line with a key part
// (8 for a text of 4 GiB or more), about 50 a distinct key part, about 70
// more for one in the ordered map, about 40 a line taken out and a bit per
// line with a key part once any is.
// The text and every added key text must outlive the index. How a search
// of IndexedLines uses the index: docs/ENGINE.md.

#ifndef ENGINE_KEY_INDEX_H_
#define ENGINE_KEY_INDEX_H_

#include <cstdint>
#include <map>
#include <memory_resource>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/line_breaks.h"
#include "engine/sip_hash.h"
#include "platform/large_pages.h"

namespace engine {

class KeyIndex {
 public:
  using KeyNumber = std::uint32_t;
  static constexpr KeyNumber kNoNumber = ~KeyNumber{0};
  static constexpr std::uint64_t kNoLine = ~std::uint64_t{0};

  // How many slots of the table a look-up reads at most before it asks the
  // ordered map.
  static constexpr int kMaxProbes = 16;
  // How many key parts the ordered map holds at least before the index
  // draws a new hash key, and how often it does so at most.
  static constexpr size_t kFloodFloor = 64;
  static constexpr int kMaxRekeys = 3;

  // Lines cut as ForEachLine cuts them; key parts hashed under `hash_key`,
  // and under keys drawn from `fresh_keys` once they collide too often.
  // Throws std::bad_alloc when there are 2^32 - 1 distinct key parts or
  // more.
  KeyIndex(std::string_view text, const HashKey& hash_key,
           HashKeySource fresh_keys);

  std::uint64_t line_count() const { return line_count_; }
  // The text's breaks by kind (line_breaks.h), counted as the lines were
  // cut.
  const BreakCounts& breaks() const { return breaks_; }

  // The number of a key part, or kNoNumber when none was seen.
  KeyNumber Find(std::string_view key) const;
  // The number of a key part, numbering it when new; `key` is kept as a
  // view. Not for the empty text.
  KeyNumber Add(std::string_view key);

  // The offset of the first line at or after offset `start` that carries
  // key part `number` and was not taken out, or kNoLine.
  std::uint64_t FirstLine(KeyNumber number, std::uint64_t start);
  // Takes out the line at `offset`, which carries `number`, for good.
  void TakeOut(KeyNumber number, std::uint64_t offset);

  // Looking ahead, for a run that knows which key parts it will look up
  // next: a look-up reads the table, then the key's entry and its first
  // line's offset, then that line, each read waiting for the one before.
  // Started some records ahead, one step at a time, the reads of several
  // look-ups are on their way at once. The steps only load memory and
  // change nothing; a step whose guess the index no longer matches (it
  // grew, or drew a new key, or the tag belongs to another key part) only
  // loads memory nobody asks for.
  // Step 1: the key part's hash, and its first slot on its way.
  std::uint64_t LoadSlot(std::string_view key) const;
  // Step 2: the number of the first key part of the probe run whose tag
  // equals the hash's (kNoNumber for none), and its entry and line list on
  // their way.
  KeyNumber LoadEntry(std::uint64_t hash) const;
  // The text of key part `number`, which must have been numbered.
  std::string_view TextOf(KeyNumber number) const {
    return keys_[number].text;
  }
  // Step 3: the text of the first line as read of key part `number` on its
  // way, `lines` of 64 bytes from where it starts.
  void LoadFirstLine(KeyNumber number, int lines) const;

  // For tests and benchmarks only, which watch the defence against
  // colliding key parts; a run never asks.
  // How many key parts are in the ordered map rather than the table.
  size_t ordered_count() const { return ordered_.size(); }
  // How often the index drew a new hash key.
  int rekey_count() const { return rekeys_; }

 private:
  // A key number and the high half of its hash, which settles most
  // comparisons without reading the key's text.
  struct Slot {
    KeyNumber number;
    std::uint32_t tag;
  };
  using OrderedKeys =
      std::pmr::map<std::pair<std::uint64_t, std::string_view>, KeyNumber>;

  static constexpr std::uint64_t kNoSlot = ~std::uint64_t{0};

  // Cuts the lines of `text`, lists each key's lines in `offsets` and
  // counts the breaks by kind.
  template <typename Offset>
  void Build(std::string_view text, platform::LargeVector<Offset>& offsets);
  KeyNumber Number(std::string_view key);
  KeyNumber Probe(std::string_view key, std::uint64_t hash,
                  std::uint64_t& free) const;
  KeyNumber Lookup(std::string_view key, std::uint64_t hash) const;
  // Puts `number` in the first free slot of its probe run; false when the
  // run is full.
  bool PlaceInTable(KeyNumber number);
  void Grow();
  // Draws a new hash key and places every key part again, when the ordered
  // map holds too many of them and the index may still do so.
  void RekeyIfFlooded();
  std::uint32_t Live(std::uint32_t place);
  bool IsTakenOut(std::uint32_t place) const {
    return !taken_marks_.empty() && (taken_marks_[place / 64] >> (place % 64)) & 1;
  }
  // The first place of key part `number` whose offset is at or after `offset`.
  std::uint32_t PlaceOf(KeyNumber number, std::uint64_t offset) const;
  std::uint64_t OffsetAt(std::uint32_t place) const {
    return short_ ? short_offsets_[place] : long_offsets_[place];
  }

  // The key the table hashes under; taken_out_ keeps the first one.
  HashKey hash_key_;
  HashKeySource fresh_keys_;
  int rekeys_ = 0;
  bool no_more_keys_ = false;  // the key source had none to give
  std::uint64_t line_count_ = 0;
  BreakCounts breaks_;
  // Per key number: its text and its hash.
  struct Known {
    std::string_view text;
    std::uint64_t hash;
  };
  platform::LargeVector<Known> keys_;
  // Open addressing with linear probing, at most half full; kNoNumber where
  // free. A key whose kMaxProbes slots from its own were all taken when it
  // was placed is in ordered_, for good; a look-up that does not find its
  // key in the table asks ordered_ whenever that holds any key.
  platform::LargeVector<Slot> slots_;
  std::pmr::unsynchronized_pool_resource ordered_nodes_;
  OrderedKeys ordered_{&ordered_nodes_};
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
  // One bit per place, set where it was taken out, so that a place that is
  // in costs no look-up in the map.
  std::vector<std::uint64_t> taken_marks_;
  std::pmr::monotonic_buffer_resource taken_out_nodes_;
  std::pmr::unordered_map<std::uint64_t, std::uint32_t, KeyedHash> taken_out_{
      0, KeyedHash{hash_key_}, &taken_out_nodes_};
};

}  // namespace engine

#endif  // ENGINE_KEY_INDEX_H_
