#include "engine/backup_name.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "files/backup_names.h"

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

TEST(BackupRank, RanksEveryFormOfTheTargetsBackupsByDateThenNumber) {
  struct Case {
    const char* name;
    std::optional<std::int64_t> rank;
  };
  static const Case kCases[] = {
      {"my_2024-05-17.ini", (2024051700LL) * 2 + 1},
      {"my_2024-05-17.ini~", (2024051700LL) * 2},
      {"my_2024-05-17_01.ini", (2024051701LL) * 2 + 1},
      {"my_2024-05-17_99.ini~", (2024051799LL) * 2},
      {"my_2024-05-17_00.ini", std::nullopt},
      {"my_2024-13-17.ini", std::nullopt},
      {"my_2024-05-17_1.ini", std::nullopt},
      {"my_2024-05-17.ini.bak", std::nullopt},
      {"my.ini", std::nullopt},
      {"your_2024-05-17.ini", std::nullopt},
      {"my_2024-05-17.ini~~", std::nullopt},
      // Shaped like a shortened name, but no run shortens "my.ini".
      {"m-0123abcd_2024-05-17_02.ini~", std::nullopt},
      {"-0123abcd_2024-05-17.ini", std::nullopt},
      {"x-0123abcd_2024-05-17.ini", std::nullopt},
      {"m-0123abcZ_2024-05-17.ini", std::nullopt},
  };
  for (const Case& c : kCases)
    EXPECT_EQ(c.rank, BackupRank("/conf/my.ini", c.name)) << c.name;
  EXPECT_EQ(std::nullopt, BackupRank("/conf/ab", "_2024-05-17ab"));
  EXPECT_EQ((2024051700LL) * 2 + 1,
            BackupRank("/conf/settings", "sett_2024-05-17ings"));

  // A name long enough to be shortened: its own shortened names rank, one
  // with another hash (the shortened name of another long target) does not.
  const std::string own = std::string(240, 'a') + ".ini";
  const std::string day = std::string(240, 'a') + "_2024-05-17.ini";
  const std::string numbered = files::BackupCandidate(day, 2, true);
  ASSERT_LT(numbered.size(), day.size() + 4) << "shortened";
  EXPECT_EQ((2024051702LL) * 2, BackupRank("/conf/" + own, numbered));
  std::string other = numbered;
  size_t hash = other.find('-');
  ASSERT_NE(std::string::npos, hash);
  other[hash + 1] = other[hash + 1] == '0' ? '1' : '0';
  EXPECT_EQ(std::nullopt, BackupRank("/conf/" + own, other));
}

}  // namespace
}  // namespace engine
