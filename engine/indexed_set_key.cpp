#include "engine/indexed_set_key.h"

#include <string>

namespace engine {

bool SetKeyValue(IndexedLines& lines, RunLog& log, std::string_view section,
                 std::string_view key, std::string_view value) {
  IndexedLines::Line anchor = lines.Find(section);
  if (anchor == IndexedLines::kNoLine) return false;
  IndexedLines::Line found = lines.FindFrom(anchor, key);
  if (found == IndexedLines::kNoLine) {
    std::string added(key);
    if (!value.empty()) (added += '=') += value;
    log.Append("A: " + added);
    lines.InsertAfter(anchor, std::move(added));
    return true;
  }
  std::string_view old = lines.Get(found);
  size_t equals = old.find('=');
  if (equals == std::string_view::npos) return false;
  std::string updated(old.substr(0, equals + 1));
  updated += value;
  if (updated == old) return false;
  log.Append("M: " + updated);
  lines.CommentOut(found);
  lines.InsertAfter(found, std::move(updated));
  return true;
}

}  // namespace engine
