#include "engine/indexed_set_key.h"
#include "engine/record_checks.h"
#include "platform/messages.h"

#include <string>

namespace engine {

// The log line is built in one buffer that every record uses again, and the
// new line is the log line without its mark.
bool SetKeyValue(IndexedLines& lines, RunLog& log, std::string_view section,
                 std::string_view key, std::string_view value,
                 RecordFound* searched) {
  thread_local std::string logged;
  IndexedLines::Line anchor = lines.Find(section);
  if (searched != nullptr) searched->anchor = anchor;
  if (anchor == IndexedLines::kNoLine) return false;
  IndexedLines::Line found = lines.FindFrom(anchor, key);
  if (searched != nullptr) searched->key = found;
  if (found == IndexedLines::kNoLine) {
    logged.assign(messages::kAddedMark).append(key);
    if (!value.empty()) (logged += '=') += value;
    log.Append(logged);
    lines.InsertAfter(anchor,
                      std::string_view(logged).substr(messages::kAddedMark.size()));
    return true;
  }
  std::string_view old = lines.Get(found);
  size_t equals = old.find('=');
  if (equals == std::string_view::npos) return false;
  if (old.size() == equals + 1 + value.size() &&
      old.substr(equals + 1) == value)
    return false;
  logged.assign(messages::kModifiedMark)
      .append(old.substr(0, equals + 1))
      .append(value);
  log.Append(logged);
  lines.CommentOut(found);
  lines.InsertAfter(
      found, std::string_view(logged).substr(messages::kModifiedMark.size()));
  return true;
}

}  // namespace engine
