#include "platform/random_source.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>

namespace platform {
namespace {

// Sixteen random bytes, as a run's hash key takes them: 64 draws differ
// from each other, and no byte position stays zero in all of them.
TEST(FillRandom, GivesKeysThatDiffer) {
  std::set<std::array<unsigned char, 16>> keys;
  std::array<bool, 16> set_somewhere{};
  for (int i = 0; i < 64; ++i) {
    std::array<unsigned char, 16> key{};
    FillRandom(key.data(), key.size());
    keys.insert(key);
    for (size_t b = 0; b < key.size(); ++b) set_somewhere[b] |= key[b] != 0;
  }
  EXPECT_EQ(64u, keys.size());
  EXPECT_TRUE(std::all_of(set_somewhere.begin(), set_somewhere.end(),
                          [](bool set) { return set; }));
}

}  // namespace
}  // namespace platform
