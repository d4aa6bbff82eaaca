#include "engine/revert_blocks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace engine {
namespace {

TEST(BlocksOf, MergesBlocksWhoseContextsOverlap) {
  struct Case {
    const char* label;
    RunEdits edits;
    std::size_t b_count, r_count;
    std::vector<RevertBlock> blocks;  // {r_begin, r_end, b_begin, b_end}
  };
  const Case kCases[] = {
      {"a line commented out and the new one after it",
       {{{2, 1}}, {{2, 1, "Port=81"}}}, 3, 4, {{1, 3, 1, 2}}},
      {"inserted lines after the first line", {{}, {{1, 1, "a=1"}, {1, 2, "b=2"}}},
       2, 4, {{1, 3, 1, 1}}},
      {"one line between two blocks is the context of both: one block",
       {{{2, 1}}, {{2, 1, "Port=81"}, {3, 2, "x=1"}}}, 4, 6, {{1, 5, 1, 3}}},
      {"two lines between them: two blocks",
       {{{2, 1}}, {{2, 1, "Port=81"}, {4, 2, "x=1"}}}, 5, 7,
       {{1, 3, 1, 2}, {5, 6, 4, 4}}},
      {"a block at the end", {{{3, 1}}, {{3, 1, "k=2"}}}, 3, 4, {{2, 4, 2, 3}}},
      {"edits that do not fit the lines", {{{9, 1}}, {}}, 3, 3, {}},
  };
  for (const Case& c : kCases) {
    auto blocks = BlocksOf(c.edits, c.b_count, c.r_count);
    if (c.blocks.empty()) {
      EXPECT_FALSE(blocks) << c.label;
      continue;
    }
    ASSERT_TRUE(blocks) << c.label;
    ASSERT_EQ(c.blocks.size(), blocks->size()) << c.label;
    for (std::size_t i = 0; i < c.blocks.size(); ++i) {
      EXPECT_EQ(c.blocks[i].r_begin, (*blocks)[i].r_begin) << c.label << i;
      EXPECT_EQ(c.blocks[i].r_end, (*blocks)[i].r_end) << c.label << i;
      EXPECT_EQ(c.blocks[i].b_begin, (*blocks)[i].b_begin) << c.label << i;
      EXPECT_EQ(c.blocks[i].b_end, (*blocks)[i].b_end) << c.label << i;
    }
  }
}

TEST(PlaceBlocks, AcceptsABlockOnlyWhereCKeepsItWithItsContextOnce) {
  // R: a line commented out and its new line between "[Net]" and "Host=a",
  // at the end "k=2" added after "End=1" (the file's end is its context).
  const LineList b = {"[Net]", "Port=80", "Host=a", "End=1"};
  const LineList r = {"[Net]", "# Port=80", "Port=81", "Host=a", "End=1",
                      "k=2"};
  const std::vector<RevertBlock> blocks = {{1, 3, 1, 2}, {5, 6, 4, 4}};
  struct Case {
    const char* label;
    LineList c;
    std::vector<bool> clean;
    LineList result;  // when all are clean
  };
  const Case kCases[] = {
      {"as written", r, {true, true}, b},
      {"a line added far from both",
       {"x=1", "[Net]", "# Port=80", "Port=81", "Host=a", "End=1", "k=2"},
       {true, true}, {"x=1", "[Net]", "Port=80", "Host=a", "End=1"}},
      {"the context below changed",
       {"[Net]", "# Port=80", "Port=81", "Host=b", "End=1", "k=2"},
       {false, true}, {}},
      {"a line between the block and its context",
       {"[Net]", "# Port=80", "Port=81", "y=1", "Host=a", "End=1", "k=2"},
       {false, true}, {}},
      {"a line after the block at the end of the file",
       {"[Net]", "# Port=80", "Port=81", "Host=a", "End=1", "k=2", "z=1"},
       {true, false}, {}},
      {"the block with its context twice",
       {"[Net]", "# Port=80", "Port=81", "Host=a", "[Net]", "# Port=80",
        "Port=81", "Host=a", "End=1", "k=2"},
       {false, true}, {}},
  };
  for (const Case& c : kCases) {
    auto placed = PlaceBlocks(r, c.c, blocks, HashKey{1, 2});
    ASSERT_TRUE(placed) << c.label;
    ASSERT_EQ(c.clean.size(), placed->size()) << c.label;
    bool all = true;
    for (std::size_t i = 0; i < c.clean.size(); ++i) {
      EXPECT_EQ(c.clean[i], (*placed)[i].clean) << c.label << i;
      all = all && c.clean[i];
    }
    if (all) {
      EXPECT_EQ(c.result, PutBack(b, c.c, *placed)) << c.label;
    }
  }
}

TEST(PlaceBlocks, RefusesADiffPastTheBound) {
  LineList r = {"[Net]", "# Port=80", "Port=81", "Host=a"};
  std::vector<std::string> storage;
  for (std::size_t i = 0; i < kDiffBound; ++i)
    storage.push_back(std::string("x").append(std::to_string(i)));
  LineList c = {"[Net]", "# Port=80", "Port=81", "Host=b"};
  for (const std::string& line : storage) c.push_back(line);
  // Only inserted at the end: no diff needed, whatever its length.
  LineList appended = r;
  for (const std::string& line : storage) appended.push_back(line);
  const std::vector<RevertBlock> blocks = {{1, 3, 1, 2}};
  EXPECT_FALSE(PlaceBlocks(r, c, blocks, HashKey{1, 2}));
  EXPECT_TRUE(PlaceBlocks(r, appended, blocks, HashKey{1, 2}));
}

}  // namespace
}  // namespace engine
