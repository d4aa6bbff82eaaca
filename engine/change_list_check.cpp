#include "engine/change_list_check.h"

#include "engine/change_list.h"
#include "engine/line_breaks.h"
#include "engine/record_checks.h"
#include "engine/text.h"
#include "platform/messages.h"

namespace engine {

std::string_view ListProblemCode(ListProblemKind kind) {
  switch (kind) {
    case ListProblemKind::kNoTab:
      return "no_tab";
    case ListProblemKind::kLeadingTab:
      return "leading_tab";
    case ListProblemKind::kAnchorTrimmed:
      return "anchor_trimmed";
    case ListProblemKind::kEmptyAnchor:
      return "empty_anchor";
    case ListProblemKind::kEmptyKey:
      return "empty_key";
    case ListProblemKind::kNoValue:
      return "no_value";
    case ListProblemKind::kAnchorNeverFound:
      return "anchor_never_found";
    case ListProblemKind::kKeyNeverFound:
      return "key_never_found";
    case ListProblemKind::kKeyTrimmed:
      return "key_trimmed";
    case ListProblemKind::kValueTab:
      return "value_tab";
    case ListProblemKind::kValueTrimmed:
      break;
  }
  return "value_trimmed";
}

std::vector<ListProblem> CheckChangeList(std::string_view text) {
  std::vector<ListProblem> problems;
  std::int64_t number = 0;
  ForEachLine(text, [&](std::string_view line) {
    ++number;
    auto add = [&](ListProblemKind kind, std::string what) {
      problems.push_back({number, kind, std::move(what)});
    };
    std::string_view trimmed = Trim(line);
    if (trimmed.empty()) return;
    size_t tab = trimmed.find('\t');
    if (tab == std::string_view::npos) {
      if (!trimmed.starts_with('#'))
        add(ListProblemKind::kNoTab, messages::kProblemNoTab);
      return;
    }
    std::string_view before = line.substr(0, trimmed.data() - line.data());
    if (before.find('\t') != std::string_view::npos)
      add(ListProblemKind::kLeadingTab, messages::kProblemLeadingTab);
    else if (!before.empty())
      add(ListProblemKind::kAnchorTrimmed, messages::kProblemAnchorTrimmed);
    ChangeFields record = SplitChangeLine(line);
    if (record.Section.empty())
      add(ListProblemKind::kEmptyAnchor, messages::kProblemEmptyAnchor);
    if (record.Key.empty())
      add(ListProblemKind::kEmptyKey, messages::kProblemEmptyKey);
    if (record.Section.empty() || record.Key.empty()) return;
    bool second_tab = trimmed.find('\t', tab + 1) != std::string_view::npos;
    size_t tabs_written = 0;
    for (char c : line) tabs_written += c == '\t';
    if (!second_tab && tabs_written < 2)
      add(ListProblemKind::kNoValue, messages::ProblemNoValue(record.Key));
    if (KeyNeverFound(record.Section))
      add(ListProblemKind::kAnchorNeverFound,
          messages::ProblemAnchorNeverFound(record.Section));
    if (KeyNeverFound(record.Key))
      add(ListProblemKind::kKeyNeverFound,
          messages::WarningKeyNeverFound(record.Key));
    if (record.Value.find('\t') != std::string_view::npos)
      add(ListProblemKind::kValueTab, messages::kProblemValueTab);
    // Trimming the line's end takes from its last field, unless what it
    // takes is the TABs after an empty value.
    if (second_tab && TrimRight(line).size() < line.size())
      add(ListProblemKind::kValueTrimmed, messages::kProblemValueTrimmed);
    if (!second_tab) {
      size_t key_at = static_cast<size_t>(record.Key.data() - line.data());
      size_t key_end = line.find('\t', key_at);
      if (key_end == std::string_view::npos) key_end = line.size();
      if (key_end - key_at != record.Key.size())
        add(ListProblemKind::kKeyTrimmed, messages::kProblemKeyTrimmed);
    }
  });
  return problems;
}

}  // namespace engine
