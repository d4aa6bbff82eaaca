#include "engine/added_lines.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace engine {
namespace {

// Each pattern inserts 5,000 lines into three gaps and checks, against a
// plain list per gap, that walking a gap gives its lines in order and that
// labels grow strictly along it. Inserting again and again at one place
// halves the free room each time, so labels are renumbered many times.
TEST(AddedLines, KeepsDocumentOrderWhileLabelsAreRenumbered) {
  struct Pattern {
    const char* label;
    // Where the next line goes: -1 first in its gap, else after the line at
    // that position of the gap's list.
    int (*where)(std::uint64_t step, size_t size);
  };
  const Pattern kPatterns[] = {
      {"always first", [](std::uint64_t, size_t) { return -1; }},
      {"always after the first",
       [](std::uint64_t, size_t size) { return size == 0 ? -1 : 0; }},
      {"always last",
       [](std::uint64_t, size_t size) { return static_cast<int>(size) - 1; }},
      {"always in the middle",
       [](std::uint64_t, size_t size) {
         return size == 0 ? -1 : static_cast<int>(size / 2);
       }},
      {"scattered",
       [](std::uint64_t step, size_t size) {
         std::uint64_t mixed = step * 0x9E3779B97F4A7C15u >> 17;
         return static_cast<int>(mixed % (size + 1)) - 1;
       }},
  };
  for (const Pattern& pattern : kPatterns) {
    AddedLines added(HashKey{5, 6});
    std::map<std::uint64_t, std::vector<AddedLines::Id>> model;
    std::map<AddedLines::Id, std::string> texts;
    for (std::uint64_t step = 0; step < 5000; ++step) {
      std::uint64_t gap = step % 3 * 7;
      std::vector<AddedLines::Id>& list = model[gap];
      int at = pattern.where(step, list.size());
      std::string text = std::to_string(step);
      AddedLines::Id id = at < 0 ? added.AddFirst(gap, text)
                                 : added.AddAfter(list[at], text);
      list.insert(list.begin() + (at + 1), id);
      texts[id] = text;
    }
    std::vector<std::pair<std::uint64_t, AddedLines::Id>> gaps = added.Gaps();
    ASSERT_EQ(3u, gaps.size()) << pattern.label;
    EXPECT_EQ(0u, gaps[0].first) << pattern.label;
    EXPECT_EQ(7u, gaps[1].first) << pattern.label;
    EXPECT_EQ(14u, gaps[2].first) << pattern.label;
    for (const auto& [gap, first] : gaps) {
      const std::vector<AddedLines::Id>& list = model[gap];
      std::vector<AddedLines::Id> walked;
      std::uint64_t previous_label = 0;
      for (AddedLines::Id id = first; id != AddedLines::kNone;
           id = added.Next(id)) {
        ASSERT_LT(previous_label, added.label(id)) << pattern.label;
        ASSERT_EQ(gap, added.gap(id)) << pattern.label;
        ASSERT_EQ(texts[id], added.text(id)) << pattern.label;
        previous_label = added.label(id);
        walked.push_back(id);
      }
      ASSERT_EQ(list, walked) << pattern.label << ", gap " << gap;
    }
  }
}

}  // namespace
}  // namespace engine
