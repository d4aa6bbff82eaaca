#include "engine/record_checks.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "engine/key_part.h"
#include "engine/line_breaks.h"
#include "engine/text.h"
#include "platform/messages.h"

namespace engine {
namespace {

// '[Net] # x=1' is a header, because its "=" stands in the comment; '[a=b]' is not.
bool IsHeader(std::string_view line) {
  std::string_view before_comment = line.substr(0, line.find('#'));
  if (before_comment.find('=') != std::string_view::npos) return false;
  std::string_view part = Trim(before_comment);
  return part.size() >= 2 && part.front() == '[' && part.back() == ']';
}

// The header lines' offsets: only a line whose first byte past its blanks
// is "[" is looked at, and each such line once.
std::vector<std::uint64_t> HeaderOffsets(std::string_view text) {
  text = TextBeforeNul(text);
  std::vector<std::uint64_t> headers;
  const char* data = text.data();
  size_t at = 0;
  while (at < text.size()) {
    const void* found = std::memchr(data + at, '[', text.size() - at);
    if (found == nullptr) break;
    size_t bracket =
        static_cast<size_t>(static_cast<const char*>(found) - data);
    // Walks back over the blanks to the line's start, since lines are named by that offset: in
    // "a=1\n  [Net]" the bracket is at 6 and the header is recorded as 4. The test for a break
    // keeps the walk inside this line.
    size_t start = bracket;
    while (start > 0 && !IsBreak(data[start - 1]) && IsTrimmed(data[start - 1]))
      --start;
    if (start > 0 && !IsBreak(data[start - 1])) {
      at = bracket + 1;  // "[" inside a line
      continue;
    }
    size_t end = FindBreak(data, bracket, text.size());
    if (IsHeader(std::string_view(data + start, end - start)))
      headers.push_back(start);
    // Goes on from the break, so a second "[" in this line is not looked at.
    at = end;
  }
  return headers;
}

// The first of the increasing `offsets` past `offset`, as std::upper_bound
// finds it, with a conditional move a step where it would branch: records
// ask for their headers in no order, and a branch of each step would be
// guessed wrong half the time.
std::vector<std::uint64_t>::const_iterator FirstPast(
    const std::vector<std::uint64_t>& offsets, std::uint64_t offset) {
  if (offsets.empty()) return offsets.end();
  const std::uint64_t* base = offsets.data();
  for (size_t size = offsets.size(); size > 1;) {
    const size_t half = size / 2;
    base = base[half] <= offset ? base + half : base;
    size -= half;
  }
  return offsets.begin() + (base - offsets.data()) + (*base <= offset);
}

// The offset of the line as read that `line` is, or stands after.
std::uint64_t Place(const WorkingLines& lines, WorkingLines::Line line) {
  return lines.OriginalAtOrBefore(line);
}

}  // namespace

bool KeyNeverFound(std::string_view key) {
  // Asked once a record: a plain loop, not a search for either of a set.
  for (char c : key)
    if (c == '#' || c == '=') return true;
  return !key.empty() && (IsTrimmed(key.front()) || IsTrimmed(key.back()));
}

RecordChecks::RecordChecks(std::string_view text)
    : headers_(HeaderOffsets(text)) {}

void RecordChecks::Check(std::int64_t line_number, const ChangeRecord& record,
                         const RecordFound& found, const WorkingLines& lines) {
  if (found.anchor == WorkingLines::kNoLine) {
    findings_.push_back(
        {line_number, WarningKind::kNoAnchor, record.Section, 0});
    return;
  }
  if (found.key == WorkingLines::kNoLine) {
    if (KeyNeverFound(record.Key))
      findings_.push_back({line_number, WarningKind::kKeyNeverFound, record.Key, 0});
    return;
  }
  if (found.key == found.anchor) return;
  // The first header after the anchor; lines added after a line as read
  // stand after it and before the next line as read.
  auto header = FirstPast(headers_, Place(lines, found.anchor));
  if (header == headers_.end()) return;
  bool below = WorkingLines::IsOriginalLine(found.key)
                   ? found.key > *header
                   : Place(lines, found.key) >= *header;
  if (!below) return;
  // The section that holds the key line: the last header above it (lines
  // added after a line as read stand below it, a header included).
  auto holding =
      WorkingLines::IsOriginalLine(found.key)
          ? std::lower_bound(headers_.begin(), headers_.end(), found.key)
          : std::upper_bound(headers_.begin(), headers_.end(),
                             Place(lines, found.key));
  findings_.push_back(
      {line_number, WarningKind::kBelowHeader, record.Key, *std::prev(holding)});
}

std::string WarningText(WarningKind kind, std::string_view subject,
                        std::string_view header) {
  switch (kind) {
    case WarningKind::kNoAnchor:
      return messages::WarningNoAnchor(subject);
    case WarningKind::kKeyNeverFound:
      return messages::WarningKeyNeverFound(subject);
    case WarningKind::kBelowHeader:
      return messages::WarningBelowHeader(subject, KeyPartOf(header));
    case WarningKind::kBackupSkipped:
      return messages::WarningBackupSkipped(subject);
    case WarningKind::kBackupStillRead:
      break;
    case WarningKind::kForeignOwner:  // told by the file layer, not here
      return std::string(subject);
  }
  return messages::WarningBackupStillRead(subject);
}

}  // namespace engine
