#include "engine/backup_name.h"

#include <gtest/gtest.h>

namespace engine {
namespace {

TEST(MakeBackupPath, InsertsDateBeforeLastFourCharacters) {
  struct Case {
    const char* path;
    platform::Date date;
    const char* expected;
  };
  static const Case kCases[] = {
      {"/conf/my.ini", {2024, 5, 17}, "/conf/my_2024-05-17.ini"},
      {"/conf/settings", {2024, 5, 17}, "/conf/sett_2024-05-17ings"},
      {"my.ini", {999, 1, 2}, "my_0999-01-02.ini"},
      {"ab", {2024, 5, 17}, "_2024-05-17ab"},
      {"", {2024, 5, 17}, "_2024-05-17"},
      {"/conf/ab", {2024, 5, 17}, "/con_2024-05-17f/ab"},
  };
  for (const Case& c : kCases)
    EXPECT_EQ(c.expected, MakeBackupPath(c.path, c.date)) << c.path;
}

// The name the file layer is given for the backup path of each target.
TEST(BackupNameIn, IsTheLastComponentInTheTargetsFolderOnly) {
  struct Case {
    const char* path;
    platform::Date date;
    const char* expected;
  };
  static const Case kCases[] = {
      {"/conf/my.ini", {2024, 5, 17}, "my_2024-05-17.ini"},
      {"/conf/settings", {2024, 5, 17}, "sett_2024-05-17ings"},
      {"/conf/a.conf", {2024, 12, 1}, "a._2024-12-01conf"},
      {"conf/my.ini", {2024, 5, 17}, "my_2024-05-17.ini"},
      {"/conf/abcd", {2024, 5, 17}, "_2024-05-17abcd"},
      {"my.ini", {2024, 5, 17}, "my_2024-05-17.ini"},
      {"abcd", {999, 1, 2}, "_0999-01-02abcd"},
      {"ab", {2024, 5, 17}, "_2024-05-17ab"},
      {"", {2024, 5, 17}, "_2024-05-17"},
      // The date in a folder's name: the whole path, in no folder of the
      // target's.
      {"/conf/abc", {2024, 5, 17}, "/conf_2024-05-17/abc"},
      {"/conf/ab", {2024, 5, 17}, "/con_2024-05-17f/ab"},
      {"sub/a", {2024, 5, 17}, "s_2024-05-17ub/a"},
      {"/a", {2024, 5, 17}, "_2024-05-17/a"},
  };
  for (const Case& c : kCases)
    EXPECT_EQ(c.expected,
              BackupNameIn(c.path, MakeBackupPath(c.path, c.date)))
        << c.path;
}

}  // namespace
}  // namespace engine
