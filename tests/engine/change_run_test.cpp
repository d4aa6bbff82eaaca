#include "engine/change_run.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/posix_file_system.h"
#include "platform/exception.h"
#include "tests/support/child_process.h"
#include "tests/support/memory_log.h"
#include "tests/support/temp_dir.h"

namespace engine {
namespace {

using testing_support::Exists;
using testing_support::MemoryLog;
using testing_support::ReadBytes;
using testing_support::TempDir;
using testing_support::WriteBytes;

const platform::FixedClock kMay17({2024, 5, 17});

class ChangeRunTest : public ::testing::Test {
 protected:
  RunSettings Settings(bool test_mode = false) {
    RunSettings settings;
    settings.TargetPath = dir_ / "my.ini";
    settings.ChangeListPath = dir_ / "werte.ini";
    settings.TestMode = test_mode;
    return settings;
  }
  bool Run(const RunSettings& settings) {
    return RunChanges(settings, log_, file_system_, kMay17).completed;
  }
  std::string Target() { return dir_ / "my.ini"; }
  std::string Backup() { return dir_ / "my_2024-05-17.ini"; }

  TempDir dir_;
  // Locks held by others are refused at once here; how long they are
  // waited for is the file system's own test.
  files::PosixFileSystem file_system_{std::chrono::milliseconds(0)};
  MemoryLog log_;
};

TEST_F(ChangeRunTest, AppliesChangesKeepsBackupAndLogsEachStep) {
  WriteBytes(Target(), "[Net]\nHost=a\nPort=80\n[Web]\nx=1");
  WriteBytes(dir_ / "werte.ini",
             "[Net]\tPort\t81\n\n[Net]\tUser\tbob\nno tab\n[Web]\tx\t1\n");
  EXPECT_TRUE(Run(Settings()));
  EXPECT_EQ(
      "Zeilen in my.ini = 5\n"
      "Zeilen in werte.ini = 5\n"
      "\n"
      "M: Port=81\n"
      "A: User=bob\n"
      "-- Ende --\n",
      log_.text());
  EXPECT_EQ("[Net]\r\nUser=bob\r\nHost=a\r\n# Port=80\r\nPort=81\r\n[Web]\r\nx=1\r\n",
            ReadBytes(Target()));
  EXPECT_EQ("[Net]\nHost=a\nPort=80\n[Web]\nx=1", ReadBytes(Backup()));
  EXPECT_EQ((std::vector<std::string>{"my.ini", "my_2024-05-17.ini", "werte.ini"}),
            dir_.Names());
}

TEST_F(ChangeRunTest, NothingToChangeLeavesTargetUntouched) {
  WriteBytes(Target(), "[Net]\nPort=80\n");
  WriteBytes(dir_ / "werte.ini", "[Net]\tPort\t80\n[Web]\tPort\t1\n");
  struct timespec old_time[2] = {{1000000, 0}, {1000000, 0}};
  ASSERT_EQ(0, utimensat(AT_FDCWD, Target().c_str(), old_time, 0));
  EXPECT_TRUE(Run(Settings()));
  EXPECT_EQ("Zeilen in my.ini = 2\nZeilen in werte.ini = 2\n\n-- Ende --\n",
            log_.text());
  struct stat status;
  ASSERT_EQ(0, stat(Target().c_str(), &status));
  EXPECT_EQ(1000000, status.st_mtim.tv_sec);
  EXPECT_EQ("[Net]\nPort=80\n", ReadBytes(Target()));
  EXPECT_FALSE(Exists(Backup()));
}

TEST_F(ChangeRunTest, EmptyChangeListAndEmptyTarget) {
  WriteBytes(Target(), "");
  WriteBytes(dir_ / "werte.ini", "[Net]\tPort\t80\n");
  EXPECT_TRUE(Run(Settings()));
  WriteBytes(dir_ / "werte.ini", "");
  EXPECT_TRUE(Run(Settings()));
  EXPECT_EQ(
      "Zeilen in my.ini = 0\nZeilen in werte.ini = 1\n\n-- Ende --\n"
      "Zeilen in my.ini = 0\nZeilen in werte.ini = 0\n\n-- Ende --\n",
      log_.text());
  EXPECT_EQ("", ReadBytes(Target()));
  EXPECT_FALSE(Exists(Backup()));
}

TEST_F(ChangeRunTest, TestModeLogsChangesButWritesNothing) {
  WriteBytes(Target(), "[Net]\nPort=80\n");
  WriteBytes(dir_ / "werte.ini", "[Net]\tPort\t81\n");
  EXPECT_TRUE(Run(Settings(/*test_mode=*/true)));
  EXPECT_EQ(
      "Zeilen in my.ini = 2\nZeilen in werte.ini = 1\n\nM: Port=81\n-- Ende --\n",
      log_.text());
  EXPECT_EQ("[Net]\nPort=80\n", ReadBytes(Target()));
  EXPECT_EQ((std::vector<std::string>{"my.ini", "werte.ini"}), dir_.Names());
}

TEST_F(ChangeRunTest, SecondRunOnSameDayKeepsFirstBackup) {
  WriteBytes(Target(), "[Net]\nPort=1\n");
  WriteBytes(dir_ / "werte.ini", "[Net]\tPort\t2\n");
  EXPECT_TRUE(Run(Settings()));
  WriteBytes(dir_ / "werte.ini", "[Net]\tPort\t3\n");
  EXPECT_TRUE(Run(Settings()));
  EXPECT_EQ("[Net]\nPort=1\n", ReadBytes(Backup()));
  EXPECT_EQ("[Net]\r\n# Port=1\r\n# Port=2\r\nPort=3\r\n", ReadBytes(Target()));
  EXPECT_EQ((std::vector<std::string>{"my.ini", "my_2024-05-17.ini", "werte.ini"}),
            dir_.Names());
}

TEST_F(ChangeRunTest, MissingFilesEndTheRunWithTheirMessage) {
  EXPECT_FALSE(Run(Settings()));
  EXPECT_EQ("Datei " + Target() + " kann nicht ge\xF6" "ffnet werden\n", log_.text());

  log_.Clear();
  WriteBytes(Target(), "[Net]\n");
  EXPECT_FALSE(Run(Settings()));
  EXPECT_EQ("Zeilen in my.ini = 1\nDatei " + (dir_ / "werte.ini") +
                " kann nicht ge\xF6" "ffnet werden\n",
            log_.text());
  EXPECT_EQ("[Net]\n", ReadBytes(Target()));
}

TEST_F(ChangeRunTest, TargetLockedByAnotherProgramIsNotRead) {
  WriteBytes(Target(), "[Net]\n");
  WriteBytes(dir_ / "werte.ini", "[Net]\tPort\t1\n");
  int other = open(Target().c_str(), O_RDONLY);
  ASSERT_EQ(0, flock(other, LOCK_SH));
  EXPECT_FALSE(Run(Settings()));
  close(other);
  EXPECT_EQ("Datei " + Target() + " kann nicht ge\xF6" "ffnet werden\n", log_.text());
  EXPECT_EQ("[Net]\n", ReadBytes(Target()));
}

TEST_F(ChangeRunTest, ChangeListMayBeTheTargetItself) {
  WriteBytes(Target(), "[Net]\tPort\t1\n");
  RunSettings settings = Settings();
  settings.ChangeListPath = Target();
  EXPECT_TRUE(Run(settings));
  EXPECT_EQ("Zeilen in my.ini = 1\nZeilen in werte.ini = 1\n\n-- Ende --\n",
            log_.text());
}

TEST_F(ChangeRunTest, FailedWriteKeepsOldBytesAndLeavesNoTemporaryFile) {
  std::string old_content(4000, 'x');
  old_content = "[Net]\n" + old_content + "=1\n";
  WriteBytes(Target(), old_content);
  WriteBytes(dir_ / "werte.ini", "[Net]\tPort\t81\n");
  std::string outcome = testing_support::RunInChild({.file_size_limit = 1000}, [&] {
    MemoryLog log;
    try {
      RunChanges(Settings(), log, file_system_, kMay17);
      return std::string("no error");
    } catch (const platform::Exception& e) {
      return e.what() + std::string("|") + log.text();
    }
  });
  EXPECT_EQ("Stream-Write-Fehler|Zeilen in my.ini = 2\nZeilen in werte.ini = 1\n\nA: Port=81\n",
            outcome);
  EXPECT_EQ(old_content, ReadBytes(Target()));
  EXPECT_EQ((std::vector<std::string>{"my.ini", "werte.ini"}), dir_.Names());
}

TEST_F(ChangeRunTest, TargetThatMayNotBeWrittenIsNotReplaced) {
  WriteBytes(Target(), "[Net]\n");
  WriteBytes(dir_ / "werte.ini", "[Net]\tPort\t81\n");
  ASSERT_EQ(0, chmod(dir_.path().c_str(), 0777));
  ASSERT_EQ(0, chmod(Target().c_str(), 0444));
  ASSERT_EQ(0, chmod((dir_ / "werte.ini").c_str(), 0444));
  std::string outcome = testing_support::RunInChild(
      {.as_nobody = testing_support::RunningAsRoot()}, [&] {
        MemoryLog log;
        try {
          RunChanges(Settings(), log, file_system_, kMay17);
          return std::string("no error");
        } catch (const platform::Exception& e) {
          return std::string(e.what());
        }
      });
  EXPECT_EQ("Datei " + Target() + " kann nicht erstellt werden", outcome);
  EXPECT_EQ("[Net]\n", ReadBytes(Target()));
  EXPECT_EQ((std::vector<std::string>{"my.ini", "werte.ini"}), dir_.Names());
}

TEST_F(ChangeRunTest, NewTargetKeepsPermissionBits) {
  WriteBytes(Target(), "[Net]\n");
  WriteBytes(dir_ / "werte.ini", "[Net]\tPort\t81\n");
  ASSERT_EQ(0, chmod(Target().c_str(), 0600));
  EXPECT_TRUE(Run(Settings()));
  struct stat status;
  ASSERT_EQ(0, stat(Target().c_str(), &status));
  EXPECT_EQ(0600u, status.st_mode & 07777);
  EXPECT_EQ("[Net]\r\nPort=81\r\n", ReadBytes(Target()));
}

TEST_F(ChangeRunTest, SymbolicLinkStaysALink) {
  WriteBytes(dir_ / "real.ini", "[Net]\n");
  ASSERT_EQ(0, symlink("real.ini", Target().c_str()));
  WriteBytes(dir_ / "werte.ini", "[Net]\tPort\t81\n");
  EXPECT_TRUE(Run(Settings()));
  struct stat status;
  ASSERT_EQ(0, lstat(Target().c_str(), &status));
  EXPECT_TRUE(S_ISLNK(status.st_mode));
  EXPECT_EQ("[Net]\r\nPort=81\r\n", ReadBytes(dir_ / "real.ini"));
  EXPECT_EQ("[Net]\n", ReadBytes(Backup()));
}

}  // namespace
}  // namespace engine
