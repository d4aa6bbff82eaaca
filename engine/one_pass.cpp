#include "engine/one_pass.h"

#include <algorithm>
#include <map>
#include <numeric>
#include <utility>

#include "engine/key_index.h"
#include "engine/key_part.h"
#include "platform/messages.h"

namespace engine {

std::optional<OnePassPlan> OnePassPlan::For(
    const std::vector<NumberedRecord>& records, const HashKey& hash_key) {
  OnePassPlan plan;
  plan.hash_key_ = hash_key;
  plan.slots_.assign(16, 0);
  plan.section_of_.reserve(records.size());
  plan.key_of_.reserve(records.size());
  for (const NumberedRecord& numbered : records) {
    const ChangeFields& record = numbered.record;
    if (KeyNeverFound(record.Key)) return std::nullopt;
    std::uint32_t section = plan.Place(record.Section);
    if (section == kNone) return std::nullopt;
    Text& anchor = plan.texts_[section];
    if (anchor.key != kNone) return std::nullopt;
    if (anchor.section == kNone) anchor.section = plan.section_count_++;
    plan.section_of_.push_back(anchor.section);
    std::uint32_t key = plan.Place(record.Key);
    if (key == kNone) return std::nullopt;
    Text& found = plan.texts_[key];
    if (found.section != kNone) return std::nullopt;
    if (found.key == kNone) found.key = plan.key_count_++;
    plan.key_of_.push_back(found.key);
  }
  plan.records_ = &records;
  return plan;
}

std::uint32_t OnePassPlan::Find(std::string_view text,
                                std::uint64_t hash) const {
  const std::uint64_t mask = slots_.size() - 1;
  const auto tag = static_cast<std::uint32_t>(hash >> 32);
  std::uint64_t at = hash & mask;
  for (int probe = 0; probe < KeyIndex::kMaxProbes; ++probe) {
    std::uint64_t slot = slots_[at];
    if (slot == 0) return kNone;
    auto index = static_cast<std::uint32_t>(slot) - 1;
    if (static_cast<std::uint32_t>(slot >> 32) == tag &&
        texts_[index].text == text)
      return index;
    at = (at + 1) & mask;
  }
  return kNone;
}

// A text goes in the first free slot within kMaxProbes of its own, or
// nowhere: then the texts collide under this key as random texts almost
// never do.
std::uint32_t OnePassPlan::Place(std::string_view text) {
  if ((texts_.size() + 1) * 2 > slots_.size() && !Grow()) return kNone;
  std::uint64_t hash = SipHash(hash_key_, text);
  std::uint32_t found = Find(text, hash);
  if (found != kNone) return found;
  const std::uint64_t mask = slots_.size() - 1;
  std::uint64_t at = hash & mask;
  for (int probe = 0; probe < KeyIndex::kMaxProbes; ++probe) {
    if (slots_[at] == 0) {
      texts_.push_back({text, hash, kNone, kNone});
      slots_[at] = (hash >> 32 << 32) | texts_.size();
      return static_cast<std::uint32_t>(texts_.size() - 1);
    }
    at = (at + 1) & mask;
  }
  return kNone;
}

bool OnePassPlan::Grow() {
  slots_.assign(slots_.size() * 2, 0);
  const std::uint64_t mask = slots_.size() - 1;
  for (size_t i = 0; i < texts_.size(); ++i) {
    std::uint64_t at = texts_[i].hash & mask;
    int probe = 0;
    while (slots_[at] != 0) {
      if (++probe == KeyIndex::kMaxProbes) return false;
      at = (at + 1) & mask;
    }
    slots_[at] = (texts_[i].hash >> 32 << 32) | (i + 1);
  }
  return true;
}

OnePassLines::OnePassLines(OwnedText text, bool marked, OnePassPlan plan)
    : text_(std::move(text)),
      lines_text_(TextBeforeNul(text_.view())),
      plan_(std::move(plan)) {
  Pass();
  line_end_ = ChooseLineEnd(breaks_, marked);
}

// One reading of the text in file order: the first line of each Section
// is its anchor, from which its records wait for a line with their Key;
// the next such line is the key line of every record waiting for it.
void OnePassLines::Pass() {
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
  anchor_of_.assign(plan_.section_count_, kNoLine);
  waiting_.assign(plan_.key_count_, kNone);
  waiting_next_.assign(count, kNone);
  const char* data = lines_text_.data();
  const size_t size = lines_text_.size();
  ForEachLineAndKeyPart(lines_text_, [&](std::string_view line,
                                         std::string_view key) {
    ++original_count_;
    auto end = static_cast<size_t>(line.data() + line.size() - data);
    if (end < size) breaks_.Count(data, end, size);
    if (key.empty()) return;
    std::uint32_t index = plan_.Find(key, SipHash(plan_.hash_key_, key));
    if (index == kNone) return;
    const OnePassPlan::Text& text = plan_.texts_[index];
    auto offset = static_cast<std::uint64_t>(line.data() - data);
    if (text.section != kNone) {
      if (anchor_of_[text.section] != kNoLine) return;
      anchor_of_[text.section] = offset;
      for (std::uint32_t i = section_start[text.section];
           i < section_start[text.section + 1]; ++i) {
        std::uint32_t r = by_section[i];
        std::uint32_t k = plan_.key_of_[r];
        waiting_next_[r] = waiting_[k];
        waiting_[k] = r;
      }
    } else if (waiting_[text.key] != kNone) {
      hits_.push_back({offset, waiting_[text.key]});
      waiting_[text.key] = kNone;
    }
  });
}

// The records that found a line as read apply to it one after the other;
// the records of each key that found none add theirs (ResolveAdds).
void OnePassLines::Resolve() {
  constexpr std::uint32_t kNone = OnePassPlan::kNone;
  const size_t count = plan_.records_->size();
  found_.assign(count, RecordFound{});
  for (size_t r = 0; r < count; ++r)
    found_[r].anchor = anchor_of_[plan_.section_of_[r]];
  std::vector<std::uint32_t> records;
  for (const Hit& hit : hits_) {
    records.clear();
    for (std::uint32_t r = hit.first; r != kNone; r = waiting_next_[r])
      records.push_back(r);
    std::sort(records.begin(), records.end());
    std::string_view line = OriginalAt(hit.offset);
    size_t equals = line.find('=');
    Chain chain{hit.offset, {}, {}, {}, equals != std::string_view::npos, 0};
    if (chain.has_equals) {
      chain.prefix = line.substr(0, equals + 1);
      chain.value = line.substr(equals + 1);
    }
    for (std::uint32_t r : records) Find(r, chain);
  }
  for (std::uint32_t first : waiting_) {
    if (first == kNone) continue;
    records.clear();
    for (std::uint32_t r = first; r != kNone; r = waiting_next_[r])
      records.push_back(r);
    std::sort(records.begin(), records.end());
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
  const auto count = static_cast<std::uint64_t>(plan_.records_->size());
  std::map<std::uint64_t, Chain> added_at;
  for (std::uint32_t r : records) {
    const ChangeFields& record = (*plan_.records_)[r].record;
    std::uint64_t anchor = found_[r].anchor;
    auto next = added_at.lower_bound(anchor);
    if (next != added_at.end()) {
      Find(r, next->second);
      continue;
    }
    std::uint64_t place = (count - r) << 32;
    const bool has_value = !record.Value.empty();
    Line line = AddLine(anchor, place, record.Key, has_value ? "=" : "",
                        record.Value);
    found_[r].inserted = line;
    found_[r].outcome = RecordOutcome::kAdded;
    added_at.emplace(anchor, Chain{line, record.Key, "=", record.Value,
                                   has_value, place});
  }
}

// The record finds the chain's line; a value of its own comments it out
// and puts the new line after it.
void OnePassLines::Find(std::uint32_t record, Chain& chain) {
  RecordFound& found = found_[record];
  found.key = chain.current;
  found.outcome = RecordOutcome::kSame;
  std::string_view value = (*plan_.records_)[record].record.Value;
  if (!chain.has_equals || value == chain.value) return;
  CommentOut(chain.current);
  chain.current = AddLine(OriginalAtOrBefore(chain.current), ++chain.place,
                          chain.prefix, chain.equals, value);
  chain.value = value;
  found.inserted = chain.current;
  found.outcome = RecordOutcome::kChanged;
}

OnePassLines::Line OnePassLines::AddLine(std::uint64_t gap,
                                         std::uint64_t place,
                                         std::string_view first,
                                         std::string_view second,
                                         std::string_view third) {
  texts_.append("# ");
  std::uint64_t at = texts_.size();
  texts_.append(first).append(second).append(third);
  added_.push_back({gap, place, at, static_cast<std::uint32_t>(texts_.size() - at),
                    false});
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
  added_in_order_.resize(added_.size());
  std::iota(added_in_order_.begin(), added_in_order_.end(), 0);
  std::sort(added_in_order_.begin(), added_in_order_.end(),
            [this](std::uint32_t a, std::uint32_t b) {
              return std::pair(added_[a].gap, added_[a].order) <
                     std::pair(added_[b].gap, added_[b].order);
            });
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
  Resolve();
  PutInOrder();
  bool changed = false;
  std::string logged;
  for (size_t r = 0; r < plan_.records_->size(); ++r) {
    const NumberedRecord& numbered = (*plan_.records_)[r];
    const RecordFound& found = found_[r];
    if (found.outcome == RecordOutcome::kAdded ||
        found.outcome == RecordOutcome::kChanged) {
      changed = true;
      log.Append(logged
                     .assign(found.outcome == RecordOutcome::kAdded
                                 ? messages::kAddedMark
                                 : messages::kModifiedMark)
                     .append(AddedText(found.inserted)));
    }
    checks.Check(numbered.line_number, numbered.record, found, *this);
    if (recorder != nullptr) recorder->Applied(numbered.line_number, found);
  }
  return changed;
}

std::int64_t OnePassLines::Count() const {
  return original_count_ + static_cast<std::int64_t>(added_.size());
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
