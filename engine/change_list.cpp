/*
 * Cuts a line at its first two tabs into views, copying nothing.
 */
#include "engine/change_list.h"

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
  // Searches what is left: "S\tK\tV" is now "K\tV", while a line without a tab is still whole and
  // becomes the Key.
  tab = rest.find('\t');
  if (tab != std::string_view::npos) {
    fields.Key = rest.substr(0, tab);
    fields.Value = rest.substr(tab + 1);
  } else {
    fields.Key = rest;
  }
  return fields;
}

}  // namespace engine
