#include "engine/change_list.h"

#include <algorithm>
#include <new>

#include "engine/line_breaks.h"
#include "engine/text.h"

namespace engine {

ChangeRecord ParseChangeLine(std::string_view line) {
  ChangeRecord fields;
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

NumberedRecords UsableRecords(std::string_view change_text,
                            std::int64_t* line_count) {
  NumberedRecords records;
  // Room for the records of a list of short lines at once; a list of
  // shorter ones grows it.
  records.reserve(change_text.size() / 24 + 1);
  std::int64_t line_number = 0;
  ForEachLine(change_text, [&](std::string_view line) {
    ++line_number;
    ChangeRecord record = ParseChangeLine(line);
    if (record.Section.empty() || record.Key.empty()) return;
    if (static_cast<std::uint64_t>(line_number) > NumberedRecord::kMost ||
        std::max({record.Section.size(), record.Key.size(),
                  record.Value.size()}) > NumberedRecord::kMost)
      throw std::bad_alloc();
    records.push_back(NumberedRecord(line_number, record));
  });
  if (line_count != nullptr) *line_count = line_number;
  return records;
}

}  // namespace engine
