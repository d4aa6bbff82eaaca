#include "engine/change_list.h"

#include <algorithm>

#include "engine/line_breaks.h"
#include "engine/text.h"

namespace engine {

ChangeFields SplitChangeLine(std::string_view line) {
  ChangeFields fields;
  std::string_view rest = Trim(line);
  size_t tab = rest.find('\t');
  if (tab != std::string_view::npos) {
    fields.Section = rest.substr(0, tab);
    rest.remove_prefix(tab + 1);
  }
  tab = rest.find('\t');
  if (tab != std::string_view::npos) {
    fields.Key = rest.substr(0, tab);
    fields.Value = rest.substr(tab + 1);
  } else {
    fields.Key = rest;
  }
  return fields;
}

std::vector<NumberedRecord> UsableRecords(std::string_view change_text) {
  std::vector<NumberedRecord> records;
  // A line a break, and one after the last: room for them all at once.
  records.reserve(static_cast<size_t>(
      std::count(change_text.begin(), change_text.end(), '\n') +
      std::count(change_text.begin(), change_text.end(), '\r') + 1));
  std::int64_t line_number = 0;
  ForEachLine(change_text, [&](std::string_view line) {
    ++line_number;
    ChangeFields record = SplitChangeLine(line);
    if (!record.Section.empty() && !record.Key.empty())
      records.push_back({line_number, record});
  });
  return records;
}

}  // namespace engine
