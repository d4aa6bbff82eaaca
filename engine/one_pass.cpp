#include "engine/one_pass.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <exception>
#include <map>
#include <new>
#include <numeric>
#include <system_error>
#include <thread>
#include <utility>

#include "engine/key_part.h"
#include "engine/text.h"
#include "platform/cores.h"
#include "platform/messages.h"

namespace engine {
namespace {

// Whether two texts of the same size hold the same bytes: a short text, as
// a key most often is, in two loads that may overlap instead of a call.
inline bool SameBytes(const char* a, const char* b, size_t size) {
  if (size >= 8 && size <= 16) {
    std::uint64_t x[2], y[2];
    std::memcpy(&x[0], a, 8);
    std::memcpy(&y[0], b, 8);
    std::memcpy(&x[1], a + size - 8, 8);
    std::memcpy(&y[1], b + size - 8, 8);
    return ((x[0] ^ y[0]) | (x[1] ^ y[1])) == 0;
  }
  if (size >= 4 && size < 8) {
    std::uint32_t x[2], y[2];
    std::memcpy(&x[0], a, 4);
    std::memcpy(&y[0], b, 4);
    std::memcpy(&x[1], a + size - 4, 4);
    std::memcpy(&y[1], b + size - 4, 4);
    return ((x[0] ^ y[0]) | (x[1] ^ y[1])) == 0;
  }
  return std::memcmp(a, b, size) == 0;
}

inline bool Same(std::string_view a, std::string_view b) {
  return a.size() == b.size() && SameBytes(a.data(), b.data(), a.size());
}

// Gives the memory of `v` back, once what it held is no longer needed: a
// run's memory is at its most while its records are applied and written.
template <typename Vector>
void GiveBack(Vector& v) {
  Vector().swap(v);
}

}  // namespace

OnePassPlan::Text::Text(std::string_view bytes, std::uint64_t its_hash)
    : text(bytes), hash(its_hash) {
  std::memcpy(head, bytes.data(), std::min(bytes.size(), sizeof head));
}

bool OnePassPlan::Text::Is(std::string_view other) const {
  if (other.size() != text.size()) return false;
  if (other.size() > sizeof head) return Same(text, other);
  char bytes[sizeof head] = {};
  std::memcpy(bytes, other.data(), other.size());
  return std::memcmp(bytes, head, sizeof head) == 0;
}

namespace {

// Where a key part is remembered among the recent ones: by its length and
// its last bytes, which tell apart the few key parts that recur in every
// section. Not a hash anyone must not guess: a miss costs only the look-up
// in the table that follows.
inline size_t RecentSlot(std::string_view key) {
  const char* data = key.data();
  const size_t size = key.size();
  std::uint64_t last = 0;
  if (size >= 8) {
    std::memcpy(&last, data + size - 8, 8);
  } else if (size >= 4) {
    std::uint32_t first4, last4;
    std::memcpy(&first4, data, 4);
    std::memcpy(&last4, data + size - 4, 4);
    last = (std::uint64_t{first4} << 32) | last4;
  } else {
    for (size_t i = 0; i < size; ++i)
      last = last << 8 | static_cast<unsigned char>(data[i]);
  }
  return static_cast<size_t>(((last ^ size) * 0x9E3779B97F4A7C15u) >> 56);
}

}  // namespace

std::optional<OnePassPlan> OnePassPlan::For(
    const NumberedRecords& records, const HashKey& hash_key) {
  try {
    return Made(records, hash_key);
  } catch (const std::bad_alloc&) {
    // The general way needs less memory before it applies the records, and
    // says so where it runs out.
    return std::nullopt;
  }
}

std::optional<OnePassPlan> OnePassPlan::Made(
    const NumberedRecords& records, const HashKey& hash_key) {
  // The plan numbers records and texts in 32 bits; a longer list goes the
  // general way.
  if (records.size() >= OnePassPlan::kNone / 2) return std::nullopt;
  OnePassPlan plan;
  plan.hash_key_ = hash_key;
  plan.recent_.fill(kNone);
  // Room for a text every second record at half full; most lists share
  // their Sections and Keys, and one that does not grows the table.
  plan.slots_.assign(std::bit_ceil(records.size() + 16), 0);
  // At most two texts a record: reserved, not touched.
  plan.texts_.reserve(2 * records.size());
  plan.section_of_.reserve(records.size());
  plan.key_of_.reserve(records.size());
  // A list names its texts in no order, so a record's texts are hashed and
  // their slots loaded kAhead records before their turn, and the texts
  // those slots name kTextAhead records before it. A text the recent ones
  // hold is not hashed.
  constexpr size_t kAhead = 16;
  constexpr size_t kTextAhead = 8;
  struct Ahead {
    std::array<std::uint64_t, 2> hash;
    std::array<bool, 2> hashed;
  };
  std::array<Ahead, kAhead> ahead;
  auto hash_ahead = [&](size_t r) {
    const ChangeRecord record = records[r].record();
    Ahead& next = ahead[r % kAhead];
    const std::array<std::string_view, 2> texts{record.Section, record.Key};
    for (size_t i = 0; i < texts.size(); ++i) {
      std::uint32_t recent = plan.recent_[RecentSlot(texts[i])];
      next.hashed[i] = recent == kNone || !plan.texts_[recent].Is(texts[i]);
      if (!next.hashed[i]) continue;
      next.hash[i] = SipHash(plan.hash_key_, texts[i]);
      plan.Load(next.hash[i]);
    }
  };
  const size_t count = records.size();
  for (size_t r = 0; r < std::min(kAhead, count); ++r) hash_ahead(r);
  for (size_t r = 0; r < count; ++r) {
    const ChangeRecord record = records[r].record();
    const Ahead& hashes = ahead[r % kAhead];
    if (r + kTextAhead < count) {
      const Ahead& later = ahead[(r + kTextAhead) % kAhead];
      for (size_t i = 0; i < later.hash.size(); ++i)
        if (later.hashed[i]) plan.LoadText(later.hash[i]);
    }
    if (KeyNeverFound(record.Key)) return std::nullopt;
    std::uint32_t section =
        plan.Place(record.Section, hashes.hashed[0] ? &hashes.hash[0] : nullptr);
    if (section == kNone) return std::nullopt;
    Text& anchor = plan.texts_[section];
    if (anchor.key != kNone) return std::nullopt;
    if (anchor.section == kNone) anchor.section = plan.section_count_++;
    plan.section_of_.push_back(anchor.section);
    std::uint32_t key =
        plan.Place(record.Key, hashes.hashed[1] ? &hashes.hash[1] : nullptr);
    if (key == kNone) return std::nullopt;
    Text& found = plan.texts_[key];
    if (found.section != kNone) return std::nullopt;
    if (found.key == kNone) found.key = plan.key_count_++;
    plan.key_of_.push_back(found.key);
    if (r + kAhead < count) hash_ahead(r + kAhead);
  }
  plan.records_ = &records;
  return plan;
}

std::uint32_t OnePassPlan::Find(std::string_view text,
                                std::uint64_t hash) const {
  const std::uint64_t mask = slots_.size() - 1;
  const auto tag = static_cast<std::uint32_t>(hash >> 32);
  std::uint64_t at = hash & mask;
  for (int probe = 0; probe < kMaxProbes; ++probe) {
    std::uint64_t slot = slots_[at];
    if (slot == 0) return kNone;
    auto index = static_cast<std::uint32_t>(slot) - 1;
    if (static_cast<std::uint32_t>(slot >> 32) == tag &&
        texts_[index].Is(text))
      return index;
    at = (at + 1) & mask;
  }
  return kNone;
}

// A text goes in the first free slot within kMaxProbes of its own. When
// there is none, the table grows, which random texts need about once in
// hundreds of lists, up to kMostSlots a text (an eighth full, where 32
// slots in a row are taken by random texts next to never); past that the
// texts collide under this key as random texts do not.
std::uint32_t OnePassPlan::Place(std::string_view text,
                                 const std::uint64_t* known_hash) {
  std::uint32_t& recent = recent_[RecentSlot(text)];
  if (recent != kNone && texts_[recent].Is(text)) return recent;
  if ((texts_.size() + 1) * 2 > slots_.size() && !Grow()) return kNone;
  const std::uint64_t hash =
      known_hash != nullptr ? *known_hash : SipHash(hash_key_, text);
  std::uint32_t found = Find(text, hash);
  if (found != kNone) return recent = found;
  texts_.push_back(Text(text, hash));
  if (!PlaceLast() && !Grow()) return kNone;
  return recent = static_cast<std::uint32_t>(texts_.size() - 1);
}

bool OnePassPlan::PlaceLast() {
  const std::uint64_t mask = slots_.size() - 1;
  const std::uint64_t hash = texts_.back().hash;
  std::uint64_t at = hash & mask;
  for (int probe = 0; probe < kMaxProbes; ++probe) {
    if (slots_[at] == 0) {
      slots_[at] = (hash >> 32 << 32) | texts_.size();
      return true;
    }
    at = (at + 1) & mask;
  }
  return false;
}

void OnePassPlan::GiveBackTexts() {
  GiveBack(slots_);
  GiveBack(texts_);
}

void OnePassPlan::GiveBackKeys() { GiveBack(key_of_); }

void OnePassPlan::GiveBackSections() { GiveBack(section_of_); }

// Places every text again in a table twice as large.
bool OnePassPlan::Grow() {
  for (;;) {
    if (slots_.size() * 2 > kMostSlots * (texts_.size() + 1)) return false;
    slots_.assign(slots_.size() * 2, 0);
    const std::uint64_t mask = slots_.size() - 1;
    bool placed = true;
    for (size_t i = 0; i < texts_.size() && placed; ++i) {
      std::uint64_t at = texts_[i].hash & mask;
      int probe = 0;
      while (slots_[at] != 0 && (placed = ++probe < kMaxProbes))
        at = (at + 1) & mask;
      if (placed) slots_[at] = (texts_[i].hash >> 32 << 32) | (i + 1);
    }
    if (placed) return true;
  }
}

OnePassLines::OnePassLines(OwnedText text, bool marked, OnePassPlan plan,
                           int threads)
    : text_(std::move(text)),
      lines_text_(TextBeforeNul(text_.view())),
      plan_(std::move(plan)) {
  Pass(threads > 0 ? threads : ThreadsFor(lines_text_.size()));
  line_end_ = ChooseLineEnd(breaks_, marked);
  plan_.GiveBackKeys();
}

int OnePassLines::ThreadsFor(size_t size) {
  const auto cores = static_cast<size_t>(platform::UsableCores());
  return static_cast<int>(std::max(
      size_t{1},
      std::min({size / kBytesPerThread, cores, size_t{kMostThreads}})));
}

// One reading of the text in file order: the first line of each Section
// is its anchor, from which its records wait for a line with their Key;
// the next such line is the key line of every record waiting for it.
// Cutting the lines and looking up their key parts is done per piece, on
// threads when there are several; meeting the lines the pieces kept is
// done here, in file order, once every look-up is done.
void OnePassLines::Pass(int threads) {
  constexpr std::uint32_t kNone = OnePassPlan::kNone;
  const auto count = static_cast<std::uint32_t>(plan_.records_->size());
  // The records by section, each section's in the order of the list.
  std::vector<std::uint32_t> section_start(plan_.section_count_ + 1, 0);
  for (std::uint32_t section : plan_.section_of_) ++section_start[section + 1];
  std::partial_sum(section_start.begin(), section_start.end(),
                   section_start.begin());
  std::vector<std::uint32_t> by_section(count);
  {
    std::vector<std::uint32_t> next(section_start.begin(),
                                    section_start.end() - 1);
    for (std::uint32_t r = 0; r < count; ++r)
      by_section[next[plan_.section_of_[r]]++] = r;
  }
  std::vector<std::uint32_t> records;
  // Meets the line at `offset`, whose key part is the Section or the Key
  // `role` names (OnePassPlan::RoleOf).
  auto meet = [&](std::uint64_t offset, std::uint32_t role) {
    if (OnePassPlan::IsSection(role)) {
      const std::uint32_t section = role;
      if (anchor_of_[section] != kNoLine) return;
      anchor_of_[section] = offset;
      for (std::uint32_t i = section_start[section];
           i < section_start[section + 1]; ++i) {
        std::uint32_t r = by_section[i];
        // Its key line most often follows within a few lines: its record
        // is then at hand.
        __builtin_prefetch(plan_.records_->data() + r);
        std::uint32_t k = plan_.key_of_[r];
        waiting_next_[r] = waiting_[k];
        waiting_[k] = r;
      }
      return;
    }
    const std::uint32_t key = OnePassPlan::KeyOf(role);
    if (waiting_[key] != kNone) {
      FoundLineAsRead(offset, waiting_[key], records);
      waiting_[key] = kNone;
    }
  };
  const char* data = lines_text_.data();
  const size_t size = lines_text_.size();
  // The pieces end where a line starts, past the whole of its break.
  std::vector<Piece> pieces(static_cast<size_t>(std::max(threads, 1)));
  for (size_t i = 0; i < pieces.size(); ++i) {
    pieces[i].from = i == 0 ? 0 : pieces[i - 1].to;
    size_t edge = size / pieces.size() * (i + 1);
    if (i + 1 == pieces.size() || edge <= pieces[i].from) {
      edge = i + 1 == pieces.size() ? size : pieces[i].from;
    } else {
      size_t end = FindBreak(data, edge, size);
      edge = end == size ? size : AfterBreak(data, end, size);
    }
    pieces[i].to = edge;
  }
  std::vector<std::exception_ptr> failed(pieces.size());
  // A piece keeps of the lines it met only those that may matter in file
  // order: the first line of each Section in it, and a line with a Key
  // when it is the first in the piece with that Key or a Section of a
  // record with that Key was met since the last. Any other finds its
  // anchor already set, or no record waiting for its Key.
  auto read = [&](size_t i) {
    try {
      enum : std::uint8_t { kUnseen, kSeen, kAwaited };
      std::vector<std::uint8_t> key_state(plan_.key_count_, kUnseen);
      std::vector<bool> anchored(plan_.section_count_, false);
      Read(pieces[i], [&](std::uint64_t offset, std::uint32_t index) {
        const OnePassPlan::Text& text = plan_.texts_[index];
        if (text.section != kNone) {
          if (anchored[text.section]) return;
          anchored[text.section] = true;
          for (std::uint32_t r = section_start[text.section];
               r < section_start[text.section + 1]; ++r)
            key_state[plan_.key_of_[by_section[r]]] = kAwaited;
        } else {
          if (key_state[text.key] == kSeen) return;
          key_state[text.key] = kSeen;
        }
        pieces[i].met.emplace_back(offset, plan_.RoleOf(index));
      });
    } catch (...) {
      failed[i] = std::current_exception();
    }
  };
  // Room for what a piece keeps, taken here at once, where growing would
  // copy and touch it all again: no more than a piece of lines of some 16
  // bytes keeps, and no more than it may keep at all (the first line of
  // each Section, and a line with a Key once for each Key and once for
  // each record whose Section came before it). A piece that needs more
  // grows.
  const size_t most_kept = static_cast<size_t>(plan_.section_count_) +
                           plan_.key_count_ + count;
  for (Piece& piece : pieces)
    piece.met.reserve(std::min((piece.to - piece.from) / 32, most_kept) + 1);
  std::vector<std::thread> started;
  started.reserve(pieces.size() - 1);
  for (size_t i = 1; i < pieces.size(); ++i) {
    try {
      started.emplace_back(read, i);
    } catch (const std::system_error&) {
      // No thread to be had: the rest is read here.
      for (size_t j = i; j < pieces.size(); ++j) read(j);
      break;
    }
  }
  read(0);
  for (std::thread& thread : started) thread.join();
  for (const std::exception_ptr& failure : failed)
    if (failure) std::rethrow_exception(failure);
  // Every look-up is done: the table goes back before what meeting the
  // lines needs is taken, and the lines the pieces kept are met in file
  // order, by what they are to the records.
  plan_.GiveBackTexts();
  anchor_of_.assign(plan_.section_count_, kNoLine);
  waiting_.assign(plan_.key_count_, kNone);
  waiting_next_.assign(count, kNone);
  found_.assign(count, Found{});
  added_.reserve(count);
  texts_.reserve(count * 24);
  size_t headers = 0;
  for (const Piece& piece : pieces) headers += piece.headers.size();
  headers_ = std::move(pieces[0].headers);
  headers_.reserve(headers);
  for (Piece& piece : pieces) {
    for (const auto& [offset, role] : piece.met) meet(offset, role);
    GiveBack(piece.met);
    breaks_.lf += piece.breaks.lf;
    breaks_.crlf += piece.breaks.crlf;
    breaks_.cr += piece.breaks.cr;
    original_count_ += piece.count;
    if (&piece != &pieces[0]) {
      headers_.insert(headers_.end(), piece.headers.begin(),
                      piece.headers.end());
      GiveBack(piece.headers);
    }
  }
}

// Cuts the piece's lines and their key parts and calls `meet(offset,
// index)` with each line whose key part is the plan's text at `index`, in
// file order.
template <typename Meet>
void OnePassLines::Read(Piece& piece, Meet meet) const {
  constexpr std::uint32_t kNone = OnePassPlan::kNone;
  // A key part met a moment ago (key00 to key18 in every section) is
  // known without hashing it; any other is hashed a batch ahead of its
  // look-up, and its slot loaded meanwhile: lines that follow each other
  // seldom meet in the table. Lines are met in file order all the same.
  struct Recent {
    std::string_view key;
    std::uint32_t index;
  };
  std::array<Recent, 256> recent{};
  struct Ahead {
    std::uint64_t offset;
    std::string_view key;
    std::uint64_t hash;
    std::uint32_t index;  // kUnknown until looked up
  };
  constexpr std::uint32_t kUnknown = kNone - 1;
  // Two batches: while one fills, the texts the other's slots name are
  // loaded, and then it is looked up.
  constexpr size_t kBatch = 32;
  std::array<std::array<Ahead, kBatch>, 2> batches;
  std::array<size_t, 2> counts{0, 0};
  size_t filling = 0;
  auto look_up = [&](size_t which) {
    for (size_t i = 0; i < counts[which]; ++i) {
      Ahead& ahead = batches[which][i];
      if (ahead.index == kUnknown) {
        ahead.index = plan_.Find(ahead.key, ahead.hash);
        recent[RecentSlot(ahead.key)] = {ahead.key, ahead.index};
      }
      if (ahead.index != kNone) meet(ahead.offset, ahead.index);
    }
    counts[which] = 0;
  };
  auto load_texts = [&](size_t which) {
    for (size_t i = 0; i < counts[which]; ++i)
      if (batches[which][i].index == kUnknown)
        plan_.LoadText(batches[which][i].hash);
  };
  const char* data = lines_text_.data();
  const size_t size = lines_text_.size();
  ForEachLineAndKeyPartBeforeNul(
      lines_text_.substr(piece.from, piece.to - piece.from),
      [&](std::string_view line, std::string_view key) {
        ++piece.count;
        auto end = static_cast<size_t>(line.data() + line.size() - data);
        if (end < size) piece.breaks.Count(data, end, size);
        if (key.empty()) return;
        auto offset = static_cast<std::uint64_t>(line.data() - data);
        if (key.front() == '[') {
          const char* past_key = key.data() + key.size();
          while (past_key < line.data() + line.size() && IsTrimmed(*past_key))
            ++past_key;
          bool cut_at_equals =
              past_key < line.data() + line.size() && *past_key == '=';
          if (IsHeaderKeyPart(key, cut_at_equals))
            piece.headers.push_back(offset);
        }
        const Recent& known = recent[RecentSlot(key)];
        std::array<Ahead, kBatch>& batch = batches[filling];
        if (Same(known.key, key)) {
          batch[counts[filling]++] = {offset, key, 0, known.index};
        } else {
          std::uint64_t hash = SipHash(plan_.hash_key_, key);
          plan_.Load(hash);
          batch[counts[filling]++] = {offset, key, hash, kUnknown};
        }
        if (counts[filling] == kBatch) {
          load_texts(filling);
          look_up(1 - filling);
          filling = 1 - filling;
        }
      });
  look_up(1 - filling);
  look_up(filling);
}

// The records waiting from `first` on found the line as read at `offset`,
// which the pass has just read: they apply to it one after the other.
void OnePassLines::FoundLineAsRead(std::uint64_t offset, std::uint32_t first,
                                   std::vector<std::uint32_t>& records) {
  records.clear();
  for (std::uint32_t r = first; r != OnePassPlan::kNone; r = waiting_next_[r])
    records.push_back(r);
  if (records.size() > 1) std::sort(records.begin(), records.end());
  std::string_view line = OriginalAt(offset);
  size_t equals = line.find('=');
  Chain chain{offset, {}, {}, {}, equals != std::string_view::npos, 0};
  if (chain.has_equals) {
    chain.prefix = line.substr(0, equals + 1);
    chain.value = line.substr(equals + 1);
  }
  for (std::uint32_t r : records) Find(r, chain);
}

// The records of each key that found no line as read add theirs
// (ResolveAdds).
void OnePassLines::Resolve() {
  std::vector<std::uint32_t> records;
  for (std::uint32_t first : waiting_) {
    if (first == OnePassPlan::kNone) continue;
    records.clear();
    for (std::uint32_t r = first; r != OnePassPlan::kNone;
         r = waiting_next_[r])
      records.push_back(r);
    if (records.size() > 1) std::sort(records.begin(), records.end());
    ResolveAdds(records);
  }
  std::sort(commented_.begin(), commented_.end());
}

// Records of one key whose anchors have no line with the key at or after
// them, in the order of the list. The first adds its line under its anchor;
// a later one finds the first line added at or after its own anchor, if
// there is one, and otherwise adds its own. Lines added under one anchor
// stand in the reverse order of their records, each followed by the lines
// its later records put after it.
void OnePassLines::ResolveAdds(std::vector<std::uint32_t>& records) {
  if (records.size() == 1) {
    Add(records[0]);
    return;
  }
  std::map<std::uint64_t, Chain> added_at;
  for (std::uint32_t r : records) {
    std::uint64_t anchor = AnchorOf(r);
    auto next = added_at.lower_bound(anchor);
    if (next != added_at.end()) {
      Find(r, next->second);
      continue;
    }
    added_at.emplace(anchor, Add(r));
  }
}

// The record adds its line directly under its anchor.
OnePassLines::Chain OnePassLines::Add(std::uint32_t r) {
  const ChangeRecord& record = (*plan_.records_)[r].record();
  const std::uint64_t anchor = AnchorOf(r);
  const std::uint64_t place =
      static_cast<std::uint64_t>(plan_.records_->size() - r) << 32;
  const bool has_value = !record.Value.empty();
  Line line =
      AddLine(anchor, place, record.Key, has_value ? "=" : "", record.Value);
  found_[r].inserted = AddedIndex(line);
  found_[r].outcome = RecordOutcome::kAdded;
  return Chain{line, record.Key, "=", record.Value, has_value, place};
}

// The record finds the chain's line; a value of its own comments it out
// and puts the new line after it.
void OnePassLines::Find(std::uint32_t record, Chain& chain) {
  Found& found = found_[record];
  found.key = chain.current;
  found.outcome = RecordOutcome::kSame;
  std::string_view value = (*plan_.records_)[record].record().Value;
  if (!chain.has_equals || value == chain.value) return;
  CommentOut(chain.current);
  chain.current = AddLine(OriginalAtOrBefore(chain.current), ++chain.place,
                          chain.prefix, chain.equals, value);
  chain.value = value;
  found.inserted = AddedIndex(chain.current);
  found.outcome = RecordOutcome::kChanged;
}

OnePassLines::Line OnePassLines::AddLine(std::uint64_t gap,
                                         std::uint64_t place,
                                         std::string_view first,
                                         std::string_view second,
                                         std::string_view third) {
  const size_t at = texts_.size() + 2;
  const size_t size = first.size() + second.size() + third.size();
  texts_.resize(at + size);
  char* out = texts_.data() + at - 2;
  std::memcpy(out, "# ", 2);
  out += 2;
  for (std::string_view piece : {first, second, third}) {
    if (piece.empty()) continue;
    std::memcpy(out, piece.data(), piece.size());
    out += piece.size();
  }
  added_.push_back({gap, place, at, static_cast<std::uint32_t>(size), false});
  return kAdded | (added_.size() - 1);
}

void OnePassLines::CommentOut(Line line) {
  if (IsOriginalLine(line)) {
    commented_.push_back(line);
  } else {
    added_[line & ~kAdded].commented = true;
  }
}

// The added lines in file order, each numbered by its place in its gap.
void OnePassLines::PutInOrder() {
  struct Place {
    std::uint64_t gap;
    std::uint64_t order;
    std::uint32_t id;
    bool operator<(const Place& other) const {
      return std::pair(gap, order) < std::pair(other.gap, other.order);
    }
  };
  // The lines the pass added stand in file order already; only those added
  // after it are sorted, then merged in.
  platform::LargeVector<Place> after_pass(added_.size() - added_in_pass_);
  for (size_t id = added_in_pass_; id < added_.size(); ++id)
    after_pass[id - added_in_pass_] = {added_[id].gap, added_[id].order,
                                       static_cast<std::uint32_t>(id)};
  std::sort(after_pass.begin(), after_pass.end());
  added_in_order_.resize(added_.size());
  std::uint32_t in_pass = 0;
  auto next_after = after_pass.begin();
  for (std::uint32_t& id : added_in_order_) {
    // Of two lines at the same place, the pass's goes first.
    const bool pass_first =
        next_after == after_pass.end() ||
        (in_pass < added_in_pass_ &&
         std::pair(added_[in_pass].gap, added_[in_pass].order) <=
             std::pair(next_after->gap, next_after->order));
    id = pass_first ? in_pass++ : (next_after++)->id;
  }
  std::uint64_t order = 0;
  for (size_t i = 0; i < added_in_order_.size(); ++i) {
    Added& added = added_[added_in_order_[i]];
    order = i > 0 && added_[added_in_order_[i - 1]].gap == added.gap
                ? order + 1
                : 1;
    added.order = order;
  }
}

bool OnePassLines::Apply(RunLog& log, RecordChecks& checks,
                         RunRecorder* recorder) {
  added_in_pass_ = added_.size();
  Resolve();
  GiveBack(waiting_);
  GiveBack(waiting_next_);
  PutInOrder();
  applied_ = true;
  bool changed = false;
  std::string logged;
  for (size_t r = 0; r < plan_.records_->size(); ++r) {
    const NumberedRecord& numbered = (*plan_.records_)[r];
    const RecordFound found = FoundBy(static_cast<std::uint32_t>(r));
    if (found.outcome == RecordOutcome::kAdded ||
        found.outcome == RecordOutcome::kChanged) {
      changed = true;
      log.Append(logged
                     .assign(found.outcome == RecordOutcome::kAdded
                                 ? messages::kAddedMark
                                 : messages::kModifiedMark)
                     .append(AddedText(found.inserted)));
    }
    checks.Check(numbered.line_number(), numbered.record(), found, *this);
    if (recorder != nullptr) recorder->Applied(numbered.line_number(), found);
  }
  GiveBack(found_);
  GiveBack(anchor_of_);
  plan_.GiveBackSections();
  return changed;
}

RecordFound OnePassLines::FoundBy(std::uint32_t r) const {
  const Found& found = found_[r];
  return {.anchor = AnchorOf(r),
          .key = found.key,
          .inserted = found.inserted == OnePassPlan::kNone
                          ? kNoLine
                          : kAdded | found.inserted,
          .outcome = found.outcome};
}

std::int64_t OnePassLines::Count() const {
  return original_count_ +
         (applied_ ? static_cast<std::int64_t>(added_.size()) : 0);
}

std::string_view OnePassLines::OriginalAt(std::uint64_t offset) const {
  size_t end = FindBreak(lines_text_.data(), offset, lines_text_.size());
  return lines_text_.substr(offset, end - offset);
}

std::string_view OnePassLines::AddedText(Line line) const {
  const Added& added = added_[line & ~kAdded];
  return std::string_view(texts_).substr(added.text, added.size);
}

std::string_view OnePassLines::Get(Line line) const {
  if (!IsOriginalLine(line)) {
    const Added& added = added_[line & ~kAdded];
    size_t mark = added.commented ? 2 : 0;
    return std::string_view(texts_).substr(added.text - mark,
                                           added.size + mark);
  }
  if (!std::binary_search(commented_.begin(), commented_.end(), line))
    return OriginalAt(line);
  return commented_texts_.Store("# ", OriginalAt(line));
}

std::uint64_t OnePassLines::OriginalAtOrBefore(Line line) const {
  return IsOriginalLine(line) ? line : added_[line & ~kAdded].gap;
}

std::uint64_t OnePassLines::OrderInGap(Line line) const {
  return IsOriginalLine(line) ? 0 : added_[line & ~kAdded].order;
}

}  // namespace engine
