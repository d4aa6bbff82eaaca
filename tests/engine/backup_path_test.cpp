/*
 * Checks with a table that MakeBackupPath inserts the date before the last four characters and
 * keeps the folder in its result.
 */
#include "engine/backup_path.h"

#include <gtest/gtest.h>

namespace engine {
namespace {

TEST(MakeBackupPath, InsertsDateBeforeLastFourCharacters) {
  struct Case {
    const char* path;
    platform::Date date;
    const char* expected;
  };
  // Paths of four characters or fewer, the empty one included, start with the date.
  static const Case kCases[] = {
      {"/conf/my.ini", {2024, 5, 17}, "/conf/my_2024-05-17.ini"},
      {"/conf/settings", {2024, 5, 17}, "/conf/sett_2024-05-17ings"},
      {"/conf/a.conf", {2024, 12, 1}, "/conf/a._2024-12-01conf"},
      {"abcd", {999, 1, 2}, "_0999-01-02abcd"},
      {"ab", {2024, 5, 17}, "_2024-05-17ab"},
      {"", {2024, 5, 17}, "_2024-05-17"},
  };
  for (const Case& c : kCases)
    EXPECT_EQ(c.expected, MakeBackupPath(c.path, c.date)) << c.path;
}

}  // namespace
}  // namespace engine
