#include "engine/backup_name.h"

#include <gtest/gtest.h>

namespace engine {
namespace {

TEST(MakeBackupName, InsertsDateBeforeLastFourCharacters) {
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
    EXPECT_EQ(c.expected, MakeBackupName(c.path, c.date)) << c.path;
}

TEST(IsBackupName, KnowsEveryFormOfTheBackupsName) {
  struct Case {
    const char* name;
    bool backup;
  };
  const Case kCases[] = {
      {"a_2027-01-03.ini", true},
      {"a_2027-01-03_01.ini", true},
      {"a_2027-01-03_99.ini~", true},
      {"20-mem_2027-01-03.ini~", true},
      {"_2027-01-03.ini", true},      // of ".ini"
      {"sett_2024-05-17ings", true},  // of "settings"
      {"a._2024-12-01conf", true},    // of "a.conf"
      {"a_2027-01-03_01.ini~~", false},
      {"a.ini", false},
      {"a.ini~", false},
      {"a_2027-1-03.ini", false},
      {"a_2027-01-03.ini.bak", false},
      {"a_2027-01-03_1.ini", false},
      {"a_2027-01-03_001.ini", false},
      {"a-2027-01-03.ini", false},
      {"_2027-01-03", false},
      {"a_2027-01-0x.ini", false},
      {"", false},
  };
  for (const Case& c : kCases)
    EXPECT_EQ(c.backup, IsBackupName(c.name)) << c.name;
  // Whatever MakeBackupName gives for a name of four bytes or more.
  for (const char* name : {"my.ini", "abcd", "x.conf", "settings"})
    EXPECT_TRUE(IsBackupName(MakeBackupName(name, {2024, 5, 17}))) << name;
}

}  // namespace
}  // namespace engine
