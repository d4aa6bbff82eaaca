#include "engine/indexed_set_key.h"
#include "engine/record_checks.h"
#include "platform/messages.h"

#include <string>

namespace engine {

// The new line is built first, in a buffer that every record uses again,
// and goes into the lines before the log reports it behind its mark.
bool SetKeyValue(IndexedLines& lines, RunLog& log, std::string_view section,
                 std::string_view key, std::string_view value,
                 RecordFound* searched) {
  thread_local std::string line;
  thread_local std::string logged;
  IndexedLines::Line anchor = lines.Find(section);
  if (searched != nullptr) searched->anchor = anchor;
  if (anchor == IndexedLines::kNoLine) return false;
  IndexedLines::Line found = lines.FindFrom(anchor, key);
  if (searched != nullptr) searched->key = found;
  if (found == IndexedLines::kNoLine) {
    line.assign(key);
    if (!value.empty()) (line += '=') += value;
    IndexedLines::Line inserted = lines.InsertAfter(anchor, line);
    if (searched != nullptr) {
      searched->inserted = inserted;
      searched->outcome = RecordOutcome::kAdded;
    }
    log.Append(logged.assign(messages::kAddedMark).append(line));
    return true;
  }
  if (searched != nullptr) searched->outcome = RecordOutcome::kSame;
  std::string_view old = lines.Get(found);
  size_t equals = old.find('=');
  if (equals == std::string_view::npos) return false;
  if (old.size() == equals + 1 + value.size() &&
      old.substr(equals + 1) == value)
    return false;
  line.assign(old.substr(0, equals + 1)).append(value);
  lines.CommentOut(found);
  IndexedLines::Line inserted = lines.InsertAfter(found, line);
  if (searched != nullptr) {
    searched->inserted = inserted;
    searched->outcome = RecordOutcome::kChanged;
  }
  log.Append(logged.assign(messages::kModifiedMark).append(line));
  return true;
}

}  // namespace engine
