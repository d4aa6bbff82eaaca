#include "files/backup_names.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace files {
namespace {

// The entry the backup path of each target names in the target's folder.
TEST(BackupNameIn, IsTheLastComponentInTheTargetsFolderOnly) {
  struct Case {
    const char* path;
    const char* backup_path;
    std::optional<std::string> expected;
  };
  const Case kCases[] = {
      {"/conf/my.ini", "/conf/my_2024-05-17.ini", "my_2024-05-17.ini"},
      {"/conf/settings", "/conf/sett_2024-05-17ings", "sett_2024-05-17ings"},
      {"/conf/a.conf", "/conf/a._2024-12-01conf", "a._2024-12-01conf"},
      {"conf/my.ini", "conf/my_2024-05-17.ini", "my_2024-05-17.ini"},
      {"/conf/abcd", "/conf/_2024-05-17abcd", "_2024-05-17abcd"},
      {"my.ini", "my_2024-05-17.ini", "my_2024-05-17.ini"},
      {"abcd", "_0999-01-02abcd", "_0999-01-02abcd"},
      {"ab", "_2024-05-17ab", "_2024-05-17ab"},
      {"", "_2024-05-17", "_2024-05-17"},
      // The date in a folder's name: in no folder of the target's.
      {"/conf/abc", "/conf_2024-05-17/abc", std::nullopt},
      {"/conf/ab", "/con_2024-05-17f/ab", std::nullopt},
      {"sub/a", "s_2024-05-17ub/a", std::nullopt},
      {"/a", "_2024-05-17/a", std::nullopt},
      // Other folders, and the folder itself.
      {"/conf/my.ini", "/conf/sub/my_2024-05-17.ini", std::nullopt},
      {"/conf/my.ini", "/other/my_2024-05-17.ini", std::nullopt},
      {"/conf/my.ini", "my_2024-05-17.ini", std::nullopt},
      {"my.ini", "sub/my_2024-05-17.ini", std::nullopt},
      {"/conf/my.ini", "/conf/", std::nullopt},
  };
  for (const Case& c : kCases)
    EXPECT_EQ(c.expected, BackupNameIn(c.path, c.backup_path))
        << c.path << " " << c.backup_path;
}

// The backup a run in test mode names: beside the path as given, with the
// mark of a folder read whole; none where the backup path is refused.
TEST(FirstBackupPath, IsTheDaysNameBesideThePathAsGiven) {
  struct Case {
    const char* path;
    const char* backup_path;
    const char* expected;
  };
  const Case kCases[] = {
      {"/conf/my.ini", "/conf/my_2024-05-17.ini", "/conf/my_2024-05-17.ini"},
      {"/etc/conf.d/my.ini", "/etc/conf.d/my_2024-05-17.ini",
       "/etc/conf.d/my_2024-05-17.ini~"},
      {"my.ini", "my_2024-05-17.ini", "my_2024-05-17.ini"},
      {"/conf/ab", "/con_2024-05-17f/ab", ""},
  };
  for (const Case& c : kCases)
    EXPECT_EQ(c.expected, FirstBackupPath(c.path, c.backup_path)) << c.path;
}

TEST(FolderReadWhole, IsAFolderWhoseNameEndsInDotD) {
  EXPECT_TRUE(FolderReadWhole("/etc/php/8.2/cli/conf.d/20-mem.ini"));
  EXPECT_TRUE(FolderReadWhole("/etc/sudoers.d/app"));
  EXPECT_FALSE(FolderReadWhole("/etc/.d/app.ini"));
  EXPECT_FALSE(FolderReadWhole("/etc/conf.d.old/app.ini"));
  EXPECT_FALSE(FolderReadWhole("/etc/conf.d"));
  EXPECT_FALSE(FolderReadWhole("app.ini"));
}

TEST(BackupCandidate, NumbersAfterTheDateAndMarksForFoldersReadWhole) {
  struct Case {
    int number;
    bool read_whole;
    const char* expected;
  };
  const Case kCases[] = {
      {0, false, "my_2026-12-15.ini"},
      {1, false, "my_2026-12-15_01.ini"},
      {99, false, "my_2026-12-15_99.ini"},
      {0, true, "my_2026-12-15.ini~"},
      {7, true, "my_2026-12-15_07.ini~"},
  };
  for (const Case& c : kCases)
    EXPECT_EQ(c.expected,
              BackupCandidate("my_2026-12-15.ini", c.number, c.read_whole))
        << c.number << " " << c.read_whole;
}

// Near the limit: every candidate fits, keeps the date and the last four
// bytes, differs from the others of the same name and from those of a name
// that is cut alike; the day's name itself is never cut.
TEST(BackupCandidate, NamesNearTheLimitAreCutShortToFit) {
  for (size_t size = 240; size <= kNameMax; ++size) {
    for (bool read_whole : {false, true}) {
      const std::string name =
          std::string(size - 15, 'a') + "_2026-12-15.ini";
      const std::string other =
          std::string(size - 16, 'a') + "b_2026-12-15.ini";
      if (!read_whole || size < kNameMax) {
        EXPECT_EQ(read_whole ? name + "~" : name,
                  BackupCandidate(name, 0, read_whole));
      }
      std::string last;
      for (int number = 0; number <= kFurtherNames; ++number) {
        std::string candidate = BackupCandidate(name, number, read_whole);
        EXPECT_LE(candidate.size(), kNameMax) << size << " " << number;
        std::string end = number == 0 ? "_2026-12-15.ini"
                                      : "_2026-12-15_" +
                                            std::string(number < 10 ? "0" : "") +
                                            std::to_string(number) + ".ini";
        if (read_whole) end += "~";
        EXPECT_TRUE(candidate.ends_with(end)) << candidate;
        EXPECT_NE(last, candidate);
        EXPECT_NE(BackupCandidate(other, number, read_whole), candidate)
            << size << " " << number;
        last = candidate;
      }
    }
  }
  const std::string too_long = std::string(245, 'a') + "_2026-12-15.ini";
  EXPECT_EQ(too_long, BackupCandidate(too_long, 0, false));
  EXPECT_EQ(too_long + "~", BackupCandidate(too_long, 0, true));
}

TEST(BackupCandidate, ACutNeverSplitsAUtf8Character) {
  // "ü" is two bytes: the cut falls before its first one, never between.
  std::string stem;
  while (stem.size() < 240) stem += "\xC3\xBC";
  const std::string name = stem + "_2026-12-15.ini";  // 255 bytes
  for (int number : {1, 9}) {
    std::string candidate = BackupCandidate(name, number, true);
    size_t dash = candidate.find('-');
    ASSERT_NE(std::string::npos, dash);
    EXPECT_EQ(0u, dash % 2) << candidate;
    EXPECT_EQ(stem.substr(0, dash), candidate.substr(0, dash));
    EXPECT_LE(candidate.size(), kNameMax);
  }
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
      {"a_2027-13-03.ini", false},
      {"a_2027-01-00.ini", false},
      {"a_2027-01-03_00.ini", false},
      {"", false},
  };
  for (const Case& c : kCases)
    EXPECT_EQ(c.backup, IsBackupName(c.name)) << c.name;
  // Whatever BackupCandidate makes of a day's name, cut short or not.
  const std::string long_name =
      std::string(240, 'x') + "_2024-05-17.ini";
  for (const std::string& day : {std::string("my_2024-05-17.ini"),
                                 std::string("_2024-05-17abcd"), long_name})
    for (int number : {0, 1, 99})
      for (bool read_whole : {false, true})
        EXPECT_TRUE(IsBackupName(BackupCandidate(day, number, read_whole)))
            << day << number << read_whole;
}

}  // namespace
}  // namespace files
