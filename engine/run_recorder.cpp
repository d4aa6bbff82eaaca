#include "engine/run_recorder.h"

#include <algorithm>
#include <string>

#include "engine/change_list.h"
#include "engine/line_breaks.h"

namespace engine {
namespace {

using Line = IndexedLines::Line;

// The numbers of the lines as read that start at `offsets`, found in one
// reading of the text.
class LineNumbers {
 public:
  LineNumbers(std::string_view text, std::vector<std::uint64_t> offsets)
      : offsets_(std::move(offsets)) {
    std::sort(offsets_.begin(), offsets_.end());
    offsets_.erase(std::unique(offsets_.begin(), offsets_.end()),
                   offsets_.end());
    numbers_.resize(offsets_.size());
    size_t next = 0;
    std::int64_t number = 0;
    ForEachLine(text, [&](std::string_view line) {
      ++number;
      auto offset = static_cast<std::uint64_t>(line.data() - text.data());
      if (next < offsets_.size() && offsets_[next] == offset)
        numbers_[next++] = number;
    });
  }
  std::int64_t Of(std::uint64_t offset) const {
    auto at = std::lower_bound(offsets_.begin(), offsets_.end(), offset);
    return numbers_[static_cast<size_t>(at - offsets_.begin())];
  }

 private:
  std::vector<std::uint64_t> offsets_;
  std::vector<std::int64_t> numbers_;
};

}  // namespace

void RunRecorder::Fill(std::string_view change_text, const IndexedLines& lines,
                       RunReport& report) const {
  std::vector<std::uint64_t> offsets;
  // The lines each record inserted, by their Line, for whoever names them.
  struct Insert {
    Line line;
    std::int64_t record;
  };
  std::vector<Insert> inserts;
  for (const Entry& entry : applied_) {
    const RecordFound& found = entry.found;
    for (Line line : {found.anchor, found.key, found.inserted})
      if (line != IndexedLines::kNoLine)
        offsets.push_back(lines.OriginalAtOrBefore(line));
    if (found.inserted != IndexedLines::kNoLine)
      inserts.push_back({found.inserted, entry.line_number});
  }
  const LineNumbers numbers(lines.text_as_read(), std::move(offsets));
  std::sort(inserts.begin(), inserts.end(),
            [](const Insert& a, const Insert& b) { return a.line < b.line; });
  auto insert_of = [&inserts](Line line) {
    return std::lower_bound(inserts.begin(), inserts.end(), line,
                            [](const Insert& a, Line b) { return a.line < b; });
  };
  auto found_line = [&](Line line) -> FoundLine {
    if (line == IndexedLines::kNoLine) return {};
    if (IndexedLines::IsOriginalLine(line)) return {numbers.Of(line), 0};
    return {0, insert_of(line)->record};
  };

  std::int64_t number = 0;
  size_t next = 0;
  ForEachLine(change_text, [&](std::string_view line) {
    ++number;
    ChangeFields fields = SplitChangeLine(line);
    RecordReport record{number,
                        std::string(fields.Section),
                        std::string(fields.Key),
                        std::string(fields.Value),
                        RecordOutcome::kSkipped,
                        {},
                        {}};
    if (next < applied_.size() && applied_[next].line_number == number) {
      const RecordFound& found = applied_[next++].found;
      record.outcome = found.outcome;
      record.anchor = found_line(found.anchor);
      if (found.outcome != RecordOutcome::kAdded)
        record.key = found_line(found.key);
    }
    report.records.push_back(std::move(record));
  });

  // Each changed record commented out the key line it found: a line as
  // read, or a line an earlier record inserted.
  std::vector<std::int64_t> commented_by(inserts.size(), 0);
  for (const Entry& entry : applied_) {
    if (entry.found.outcome != RecordOutcome::kChanged) continue;
    Line key = entry.found.key;
    if (IndexedLines::IsOriginalLine(key)) {
      report.edits.commented_out.push_back(
          {numbers.Of(key), entry.line_number});
    } else {
      commented_by[static_cast<size_t>(insert_of(key) - inserts.begin())] =
          entry.line_number;
    }
  }
  std::sort(report.edits.commented_out.begin(),
            report.edits.commented_out.end(),
            [](const CommentedLine& a, const CommentedLine& b) {
              return a.line < b.line;
            });

  std::vector<size_t> order(inserts.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  auto place = [&](size_t i) {
    Line line = inserts[i].line;
    return std::pair(lines.OriginalAtOrBefore(line), lines.OrderInGap(line));
  };
  std::sort(order.begin(), order.end(),
            [&](size_t a, size_t b) { return place(a) < place(b); });
  report.edits.inserted.reserve(order.size());
  for (size_t i : order) {
    std::string_view text = lines.Get(inserts[i].line);
    // A later record's "# " is no part of the text inserted.
    if (commented_by[i] != 0) text.remove_prefix(2);
    report.edits.inserted.push_back(
        {numbers.Of(lines.OriginalAtOrBefore(inserts[i].line)),
         inserts[i].record, std::string(text), commented_by[i]});
  }
}

}  // namespace engine
