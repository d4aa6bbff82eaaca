/*
 * Checks that a path is made absolute from its text and a given current folder alone, so the cases
 * can use folders that do not exist.
 */
#include "platform/path.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(AbsolutePath, JoinsAndResolvesAsText) {
  struct Case {
    const char* path;
    const char* current;
    const char* expected;
  };
  // Surplus ".." steps stop at the root. With an empty current folder a relative path gives an
  // empty result, while an absolute one needs no folder.
  static const Case kCases[] = {
      {"my.ini", "/conf", "/conf/my.ini"},
      {"../etc/my.ini", "/home/ann/work", "/home/ann/etc/my.ini"},
      {"./a//b/./c.ini", "/x", "/x/a/b/c.ini"},
      {"/abs/../y.ini", "/x", "/y.ini"},
      {"../../../../a", "/x", "/a"},
      {"dir/", "/x", "/x/dir/"},
      {".", "/x/y", "/x/y"},
      {"..", "/", "/"},
      {"my file &%s.ini", "/a b", "/a b/my file &%s.ini"},
      {"my.ini", "", ""},
      {"/abs/my.ini", "", "/abs/my.ini"},
  };
  for (const Case& c : kCases)
    EXPECT_EQ(c.expected, AbsolutePath(c.path, c.current)) << c.path;
}

}  // namespace
}  // namespace platform
