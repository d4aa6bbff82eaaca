#include "engine/indexed_lines.h"

#include <algorithm>
#include <tuple>

#include "engine/key_part.h"
#include "engine/line_breaks.h"

namespace engine {

bool IndexedLines::EntryOrder::operator()(const Entry& a,
                                          const Entry& b) const {
  return std::tie(a.number, a.gap, a.label) <
         std::tie(b.number, b.gap, b.label);
}

IndexedLines::IndexedLines(OwnedText text, const HashKey& hash_key,
                           HashKeySource fresh_keys, bool marked)
    : text_(std::move(text)),
      lines_text_(TextBeforeNul(text_.view())),
      keys_(std::in_place, lines_text_, hash_key, std::move(fresh_keys)),
      line_end_(ChooseLineEnd(keys_->breaks(), marked)),
      original_count_(static_cast<std::int64_t>(keys_->line_count())),
      commented_(0, KeyedHash{hash_key}, &nodes_),
      added_(hash_key),
      added_by_key_(&nodes_),
      hint_(added_by_key_.end()) {}

std::int64_t IndexedLines::Count() const {
  return original_count_ + added_count_;
}

void IndexedLines::Reserve(size_t count) {
  added_.Reserve(count);
  added_key_.reserve(added_key_.size() + 2 * count);
  entry_of_.reserve(entry_of_.size() + 2 * count);
  waiting_next_.reserve(waiting_next_.size() + 2 * count);
  commented_.reserve(commented_.size() + count);
}

std::string_view IndexedLines::OriginalAt(std::uint64_t offset) const {
  size_t end = FindBreak(lines_text_.data(), offset, lines_text_.size());
  return lines_text_.substr(offset, end - offset);
}

// A run looks up the same key part several times in a row (to find it,
// comment out its line, index the new one), so the last one is kept.
IndexedLines::KeyNumber IndexedLines::NumberOf(std::string_view key) {
  if (key != last_key_) {
    last_key_.assign(key);
    last_number_ = keys_->Find(key);
  }
  return last_number_;
}

IndexedLines::Line IndexedLines::FindKeyLine(std::string_view key) {
  return original_count_ == 0 ? kNoLine : FindKeyLine(0, key);
}

IndexedLines::Line IndexedLines::FindKeyLine(Line start,
                                             std::string_view key) {
  if (key.empty()) return kNoLine;
  KeyNumber number = NumberOf(key);
  if (number == KeyIndex::kNoNumber) return kNoLine;
  return FirstFrom(number, start);
}

// The lines as read at or after `start` are those from its own offset on
// (past it, when `start` was added). A line as read comes before every line
// added in the gap after it, so an added line comes first only when its gap
// is a line as read before the one found.
IndexedLines::Line IndexedLines::FirstFrom(KeyNumber number, Line start) {
  Entry from{number, 0, start, 0};
  if (!IsOriginal(start)) {
    from.gap = added_.gap(AddedId(start));
    from.label = added_.label(AddedId(start));
  }
  std::uint64_t original =
      keys_->FirstLine(number, IsOriginal(start) ? start : from.gap + 1);
  if (number < added_of_key_.size() && added_of_key_[number].count > 0) {
    PlantTree(number);
    hint_ = added_by_key_.lower_bound(from);
    if (hint_ != added_by_key_.end() && hint_->number == number &&
        hint_->gap < original)
      return kAdded | hint_->id;
  }
  return original == KeyIndex::kNoLine ? kNoLine : original;
}

void IndexedLines::PlantTree(KeyNumber number) {
  KeyAdded& added = added_of_key_[number];
  if (added.in_tree) return;
  added.in_tree = true;
  for (AddedLines::Id id = added.waiting; id != AddedLines::kNone;
       id = waiting_next_[id]) {
    if (added_key_[id] != number) continue;
    hint_ = added_by_key_.insert(
        hint_, Entry{number, id, added_.gap(id), added_.label(id)});
    entry_of_[id] = hint_;
  }
  added.waiting = AddedLines::kNone;
}

IndexedLines::Ahead IndexedLines::LoadAhead(std::string_view anchor) const {
  return Ahead{.hash = keys_->LoadSlot(anchor)};
}

void IndexedLines::LoadEntry(Ahead& ahead) const {
  ahead.number = keys_->LoadEntry(ahead.hash);
  if (ahead.number < added_of_key_.size())
    __builtin_prefetch(added_of_key_.data() + ahead.number);
}

// The anchor's line and the few below it, where its keys most often stand.
void IndexedLines::LoadAnchor(const Ahead& ahead) const {
  if (ahead.number != KeyIndex::kNoNumber)
    keys_->LoadFirstLine(ahead.number, 3);
}

void IndexedLines::Expect(std::string_view anchor, const Ahead& ahead) {
  if (ahead.number == KeyIndex::kNoNumber ||
      keys_->TextOf(ahead.number) != anchor)
    return;
  last_key_.assign(anchor);
  last_number_ = ahead.number;
}

std::string_view IndexedLines::Get(Line line) const {
  if (!IsOriginal(line)) return added_.text(AddedId(line));
  auto commented = commented_.find(line);
  if (commented == commented_.end()) return OriginalAt(line);
  // A run never reads a line it commented out, so its text is made only
  // when asked for.
  if (commented->second.empty())
    commented->second = texts_.Store("# ", OriginalAt(line));
  return commented->second;
}

void IndexedLines::CommentOut(Line line) {
  if (IsOriginal(line)) {
    std::string_view text = OriginalAt(line);
    std::string_view key = KeyPartOf(text);
    if (!key.empty()) keys_->TakeOut(NumberOf(key), line);
    commented_.emplace(line, std::string_view());
    return;
  }
  AddedLines::Id id = AddedId(line);
  KeyNumber number = added_key_[id];
  if (number != KeyIndex::kNoNumber) {
    --added_of_key_[number].count;
    added_key_[id] = KeyIndex::kNoNumber;
    if (entry_of_[id] != added_by_key_.end()) {
      hint_ = added_by_key_.erase(entry_of_[id]);
      entry_of_[id] = added_by_key_.end();
    }
  }
  added_.Prefix(id, "# ");
}

IndexedLines::Line IndexedLines::InsertAfter(Line line,
                                             std::string_view text) {
  AddedLines::Id id = IsOriginal(line) ? added_.AddFirst(line, text)
                                       : added_.AddAfter(AddedId(line), text);
  ++added_count_;
  IndexAdded(id);
  return kAdded | id;
}

void IndexedLines::IndexAdded(AddedLines::Id id) {
  added_key_.resize(added_.IdLimit(), KeyIndex::kNoNumber);
  entry_of_.resize(added_.IdLimit(), added_by_key_.end());
  waiting_next_.resize(added_.IdLimit(), AddedLines::kNone);
  for (AddedLines::Id moved : added_.renumbered()) {
    if (entry_of_[moved] != added_by_key_.end())
      entry_of_[moved]->label = added_.label(moved);
  }
  std::string_view key = KeyPartOf(added_.text(id));
  if (key.empty()) return;
  KeyNumber k = NumberOf(key);
  // The line's own text may change later; the index keeps a copy.
  if (k == KeyIndex::kNoNumber)
    k = last_number_ = keys_->Add(texts_.Store(key));
  added_key_[id] = k;
  if (k >= added_of_key_.size()) added_of_key_.resize(k + 1);
  KeyAdded& added = added_of_key_[k];
  ++added.count;
  if (added.in_tree) {
    hint_ = added_by_key_.insert(
        hint_, Entry{k, id, added_.gap(id), added_.label(id)});
    entry_of_[id] = hint_;
  } else {
    waiting_next_[id] = added.waiting;
    added.waiting = id;
  }
}

}  // namespace engine
