/*
 * Finds the anchor, then the key from there on, and either inserts a line or turns the old one
 * into a comment with its successor below.
 */
#include "tests/support/reference/set_key.h"

#include <string>

#include "tests/support/reference/key_lookup.h"

namespace engine::reference {

bool SetKeyValue(WorkingLines& lines, RunLog& log, std::string_view section,
                 std::string_view key, std::string_view value) {
  LineIndex anchor = FindKeyLine(lines, 0, section);
  if (anchor < 0) return false;
  LineIndex found = FindKeyLine(lines, anchor, key);
  if (found < 0) {
    std::string added(key);
    if (!value.empty()) (added += '=') += value;
    log.Append("A: " + added);
    lines.Insert(anchor + 1, std::move(added));
    return true;
  }
  // A copy, since Get returns a view of the very string that Replace overwrites.
  std::string old(lines.Get(found));
  size_t equals = old.find('=');
  if (equals == std::string::npos) return false;
  // Keeps everything up to the "=": "a=1" with value "2" leaves "# a=1" followed by "a=2".
  std::string updated = old.substr(0, equals + 1);
  updated += value;
  if (updated == old) return false;
  log.Append("M: " + updated);
  lines.Replace(found, "# " + old);
  lines.Insert(found + 1, std::move(updated));
  return true;
}

}  // namespace engine::reference
