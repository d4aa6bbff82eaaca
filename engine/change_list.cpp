#include "engine/change_list.h"

#include "engine/text.h"

namespace engine {

ChangeRecord ParseChangeLine(std::string_view line) {
  ChangeRecord record;
  std::string_view rest = Trim(line);
  size_t tab = rest.find('\t');
  if (tab != std::string_view::npos) {
    record.Section = rest.substr(0, tab);
    rest.remove_prefix(tab + 1);
  }
  tab = rest.find('\t');
  if (tab != std::string_view::npos) {
    record.Key = rest.substr(0, tab);
    record.Value = rest.substr(tab + 1);
  } else {
    record.Key = rest;
  }
  return record;
}

}  // namespace engine
