#include "engine/indexed_lines.h"

#include <algorithm>
#include <cstring>
#include <tuple>

#include "engine/key_lookup.h"
#include "engine/line_breaks.h"

namespace engine {

bool IndexedLines::EntryOrder::operator()(const Entry& a,
                                          const Entry& b) const {
  return std::tie(a.key, a.gap, a.label) < std::tie(b.key, b.gap, b.label);
}

IndexedLines::IndexedLines(std::string text)
    : text_(std::move(text)),
      lines_text_(TextBeforeNul(text_)),
      keys_(std::in_place, lines_text_),
      original_count_(static_cast<LineIndex>(keys_->line_count())),
      written_size_(keys_->written_size()),
      hint_(added_by_key_.end()) {}

LineIndex IndexedLines::Count() const {
  return original_count_ + added_count_;
}

void IndexedLines::Reserve(size_t count) {
  added_.Reserve(count);
  entry_of_.reserve(entry_of_.size() + 2 * count);
  commented_.reserve(commented_.size() + count);
}

std::string_view IndexedLines::OriginalAt(std::uint64_t offset) const {
  size_t end = FindBreak(lines_text_.data(), offset, lines_text_.size());
  return lines_text_.substr(offset, end - offset);
}

// A run looks up the same key part several times in a row (to find it,
// comment out its line, index the new one), so the last one is kept.
KeyIndex::Key IndexedLines::NumberOf(std::string_view key) {
  if (key != last_key_) {
    last_key_.assign(key);
    last_number_ = keys_->Find(key);
  }
  return last_number_;
}

IndexedLines::Line IndexedLines::Find(std::string_view key) {
  return original_count_ == 0 ? kNoLine : FindFrom(0, key);
}

// The lines as read at or after `start` are those from its own offset on
// (past it, when `start` was added). A line as read comes before every line
// added in the gap after it, so an added line comes first only when its gap
// is a line as read before the one found.
IndexedLines::Line IndexedLines::FindFrom(Line start, std::string_view key) {
  if (key.empty()) return kNoLine;
  Key k = NumberOf(key);
  if (k == KeyIndex::kNoKey) return kNoLine;
  Entry from{k, 0, start, 0};
  if (!IsOriginal(start)) {
    from.gap = added_.gap(AddedId(start));
    from.label = added_.label(AddedId(start));
  }
  std::uint64_t original =
      keys_->FirstLine(k, IsOriginal(start) ? start : from.gap + 1);
  if (k < added_per_key_.size() && added_per_key_[k] > 0) {
    hint_ = added_by_key_.lower_bound(from);
    if (hint_ != added_by_key_.end() && hint_->key == k &&
        hint_->gap < original)
      return kAdded | hint_->id;
  }
  return original == KeyIndex::kNoLine ? kNoLine : original;
}

std::string_view IndexedLines::Get(Line line) const {
  if (!IsOriginal(line)) return added_.text(AddedId(line));
  auto commented = commented_.find(line);
  return commented == commented_.end() ? OriginalAt(line) : commented->second;
}

void IndexedLines::CommentOut(Line line) {
  written_size_ += 2;
  if (IsOriginal(line)) {
    std::string_view text = OriginalAt(line);
    std::string_view key = KeyPartOf(text);
    if (!key.empty()) keys_->TakeOut(NumberOf(key), line);
    commented_.emplace(line, texts_.Store("# ", text));
    return;
  }
  AddedLines::Id id = AddedId(line);
  Entries::iterator entry = entry_of_[id];
  if (entry != added_by_key_.end()) {
    --added_per_key_[entry->key];
    hint_ = added_by_key_.erase(entry);
    entry_of_[id] = added_by_key_.end();
  }
  added_.Prefix(id, "# ");
}

IndexedLines::Line IndexedLines::InsertAfter(Line line,
                                             std::string_view text) {
  written_size_ += text.size() + 2;
  AddedLines::Id id = IsOriginal(line) ? added_.AddFirst(line, text)
                                       : added_.AddAfter(AddedId(line), text);
  ++added_count_;
  IndexAdded(id);
  return kAdded | id;
}

void IndexedLines::IndexAdded(AddedLines::Id id) {
  entry_of_.resize(added_.IdLimit(), added_by_key_.end());
  for (AddedLines::Id moved : added_.renumbered()) {
    if (entry_of_[moved] != added_by_key_.end())
      entry_of_[moved]->label = added_.label(moved);
  }
  std::string_view key = KeyPartOf(added_.text(id));
  if (key.empty()) return;
  Key k = NumberOf(key);
  // The line's own text may change later; the index keeps a copy.
  if (k == KeyIndex::kNoKey) k = last_number_ = keys_->Add(texts_.Store(key));
  if (k >= added_per_key_.size()) added_per_key_.resize(k + 1, 0);
  ++added_per_key_[k];
  hint_ = added_by_key_.insert(hint_, Entry{k, id, added_.gap(id),
                                            added_.label(id)});
  entry_of_[id] = hint_;
}

platform::LargeString IndexedLines::Join() const& {
  std::vector<std::uint64_t> commented;
  commented.reserve(commented_.size());
  for (const auto& [offset, text] : commented_) commented.push_back(offset);
  std::sort(commented.begin(), commented.end());
  std::vector<std::pair<std::uint64_t, AddedLines::Id>> gaps = added_.Gaps();

  platform::LargeString text(written_size_, '\0');
  char* out = text.data();
  auto put = [&out](std::string_view line) {
    std::memcpy(out, line.data(), line.size());
    out += line.size();
    *out++ = '\r';
    *out++ = '\n';
  };
  auto next_commented = commented.begin();
  auto next_gap = gaps.begin();
  ForEachLine(lines_text_, [&](std::string_view line) {
    std::uint64_t offset =
        static_cast<std::uint64_t>(line.data() - lines_text_.data());
    if (next_commented != commented.end() && *next_commented == offset) {
      *out++ = '#';
      *out++ = ' ';
      ++next_commented;
    }
    put(line);
    if (next_gap == gaps.end() || next_gap->first != offset) return;
    for (AddedLines::Id id = next_gap->second; id != AddedLines::kNone;
         id = added_.Next(id))
      put(added_.text(id));
    ++next_gap;
  });
  return text;
}

platform::LargeString IndexedLines::Join() && {
  added_by_key_.clear();
  hint_ = added_by_key_.end();
  keys_.reset();
  std::vector<Entries::iterator>().swap(entry_of_);
  return Join();
}

}  // namespace engine
