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
    at = end;
  }
  return headers;
}

// The offset of the line as read that `line` is, or stands after.
std::uint64_t Place(const IndexedLines& lines, IndexedLines::Line line) {
  return lines.OriginalAtOrBefore(line);
}

}  // namespace

bool KeyNeverFound(std::string_view key) {
  return key.find_first_of("#=") != std::string_view::npos ||
         (!key.empty() && (IsTrimmed(key.front()) || IsTrimmed(key.back())));
}

RecordChecks::RecordChecks(std::string_view text)
    : headers_(HeaderOffsets(text)) {}

void RecordChecks::Check(std::int64_t line_number, const ChangeFields& record,
                         const RecordFound& found, const IndexedLines& lines) {
  if (found.anchor == IndexedLines::kNoLine) {
    findings_.push_back({line_number, WarningKind::kNoAnchor, record.Section, 0});
    return;
  }
  if (found.key == IndexedLines::kNoLine) {
    if (KeyNeverFound(record.Key))
      findings_.push_back({line_number, WarningKind::kKeyNeverFound, record.Key, 0});
    return;
  }
  if (found.key == found.anchor) return;
  // The first header after the anchor; lines added after a line as read
  // stand after it and before the next line as read.
  auto header = std::upper_bound(headers_.begin(), headers_.end(),
                                 Place(lines, found.anchor));
  if (header == headers_.end()) return;
  bool below = IndexedLines::IsOriginalLine(found.key)
                   ? found.key > *header
                   : Place(lines, found.key) >= *header;
  if (!below) return;
  // The section that holds the key line: the last header above it (lines
  // added after a line as read stand below it, a header included).
  auto holding =
      IndexedLines::IsOriginalLine(found.key)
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
