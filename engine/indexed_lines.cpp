#include "engine/indexed_lines.h"

#include <cstring>
#include <tuple>

#include "engine/key_lookup.h"

namespace engine {

bool IndexedLines::PlaceOrder::Less(const Place& a, const Place& b) {
  return std::tie(a.key, a.gap, a.label) < std::tie(b.key, b.gap, b.label);
}

IndexedLines::IndexedLines(std::string text)
    : original_(std::move(text)),
      original_keys_(original_),
      commented_(original_.Count(), false),
      added_by_key_(PlaceOrder{this}) {}

LineIndex IndexedLines::Count() const {
  return static_cast<LineIndex>(original_.Count() + added_count_);
}

IndexedLines::Line IndexedLines::Find(std::string_view key) {
  return original_.Count() == 0 ? kNoLine : FindFrom(0, key);
}

// The original lines at or after `start` are those from its own number on
// (from the next one, when `start` was added). An original line comes before
// every line added in the gap after it, so on a tie of its number with an
// added line's gap the original line is the first.
IndexedLines::Line IndexedLines::FindFrom(Line start, std::string_view key) {
  Place from;
  std::uint32_t first_original;
  if (IsOriginal(start)) {
    first_original = static_cast<std::uint32_t>(start);
    from = {0, first_original, 0};
  } else {
    from = PlaceOf(AddedId(start));
    first_original = from.gap + 1;
  }
  std::uint32_t original = original_keys_.Find(key, first_original);
  auto number = added_key_numbers_.find(key);
  if (number != added_key_numbers_.end()) {
    from.key = number->second;
    auto added = added_by_key_.lower_bound(from);
    if (added != added_by_key_.end() && added_key_[*added] == from.key &&
        (original == KeyIndex::kNone || added_.gap(*added) < original))
      return original_.Count() + Line{*added};
  }
  return original == KeyIndex::kNone ? kNoLine : Line{original};
}

std::string_view IndexedLines::Get(Line line) const {
  if (!IsOriginal(line)) return added_.text(AddedId(line));
  std::uint32_t i = static_cast<std::uint32_t>(line);
  return commented_[i] ? commented_text_.at(i) : original_.Get(i);
}

void IndexedLines::CommentOut(Line line) {
  if (IsOriginal(line)) {
    std::uint32_t i = static_cast<std::uint32_t>(line);
    original_keys_.TakeOut(i);
    commented_text_[i] = "# " + std::string(Get(line));
    commented_[i] = true;
    return;
  }
  AddedLines::Id id = AddedId(line);
  if (added_key_[id] != kNoKey) {
    added_by_key_.erase(id);
    added_key_[id] = kNoKey;
  }
  added_.set_text(id, "# " + added_.text(id));
}

IndexedLines::Line IndexedLines::InsertAfter(Line line, std::string text) {
  AddedLines::Id id =
      IsOriginal(line)
          ? added_.AddFirst(static_cast<std::uint32_t>(line), std::move(text))
          : added_.AddAfter(AddedId(line), std::move(text));
  ++added_count_;
  IndexAdded(id);
  return original_.Count() + Line{id};
}

void IndexedLines::IndexAdded(AddedLines::Id id) {
  added_key_.resize(added_.IdLimit(), kNoKey);
  std::string_view key = KeyPartOf(added_.text(id));
  if (key.empty()) return;
  auto number = added_key_numbers_.find(key);
  if (number == added_key_numbers_.end()) {
    KeyNumber next = static_cast<KeyNumber>(added_key_numbers_.size());
    number = added_key_numbers_.emplace(std::string(key), next).first;
  }
  added_key_[id] = number->second;
  added_by_key_.insert(id);
}

std::string IndexedLines::Join() const {
  std::vector<std::uint32_t> gaps = added_.Gaps();
  size_t size = 0;
  for (std::uint32_t i = 0; i < original_.Count(); ++i)
    size += Get(i).size() + 2;
  for (std::uint32_t gap : gaps)
    for (AddedLines::Id id = added_.First(gap); id != AddedLines::kNone;
         id = added_.Next(id))
      size += added_.text(id).size() + 2;

  std::string text(size, '\0');
  char* out = text.data();
  auto put = [&out](std::string_view line) {
    std::memcpy(out, line.data(), line.size());
    out += line.size();
    *out++ = '\r';
    *out++ = '\n';
  };
  auto gap = gaps.begin();
  for (std::uint32_t i = 0; i < original_.Count(); ++i) {
    put(Get(i));
    if (gap == gaps.end() || *gap != i) continue;
    for (AddedLines::Id id = added_.First(i); id != AddedLines::kNone;
         id = added_.Next(id))
      put(added_.text(id));
    ++gap;
  }
  return text;
}

}  // namespace engine
