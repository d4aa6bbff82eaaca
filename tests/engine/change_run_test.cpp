#include "engine/change_run.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/change_list.h"
#include "engine/line_breaks.h"
#include "files/posix/posix_file_system.h"
#include "platform/exception.h"
#include "platform/messages.h"
#include "platform/random.h"
#include "tests/support/reference/line_file.h"
#include "tests/support/reference/set_key.h"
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
  // Keeps just the completed flag; an exception from RunChanges passes through, so the tests that
  // expect one call RunChanges themselves.
  bool Run(const RunSettings& settings) {
    return RunChanges(settings, log_, file_system_, kMay17, random_).completed;
  }
  std::string Target() { return dir_ / "my.ini"; }
  std::string Backup() { return dir_ / "my_2024-05-17.ini"; }

  TempDir dir_;
  // Locks held by others are refused at once here; how long they are
  // waited for is the file system's own test.
  files::PosixFileSystem file_system_{std::chrono::milliseconds(0)};
  // Runs within one test append to the same log, so two runs give both texts in a row unless Clear
  // is called between them.
  MemoryLog log_;
  platform::FixedRandom random_{1};
};

// A system that gives no random bytes, as the real source fails there.
class NoRandom : public platform::Random {
 public:
  void Fill(void*, std::size_t) override {
    throw platform::Exception(messages::kNoRandomNumbers, {},
                              messages::kReasonNoRandomBytes);
  }
};

// Neither file exists: a run that read either would log its failure.
TEST_F(ChangeRunTest, SystemWithoutRandomBytesStopsTheRunBeforeItReads) {
  NoRandom random;
  try {
    RunChanges(Settings(), log_, file_system_, kMay17, random);
    ADD_FAILURE() << "the run went on without a key";
  } catch (const platform::Exception& e) {
    EXPECT_STREQ("Zufallszahlen nicht verf\xFCgbar", e.what());
    EXPECT_EQ("der Zufallsgenerator des Systems lieferte keine Bytes",
              e.reason());
  }
  EXPECT_EQ("", log_.text());
  EXPECT_EQ(std::vector<std::string>{}, dir_.Names());
}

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
  EXPECT_EQ("[Net]\nUser=bob\nHost=a\n# Port=80\nPort=81\n[Web]\nx=1\n",
            ReadBytes(Target()));
  EXPECT_EQ("[Net]\nHost=a\nPort=80\n[Web]\nx=1", ReadBytes(Backup()));
  EXPECT_EQ((std::vector<std::string>{"my.ini", "my_2024-05-17.ini", "werte.ini"}),
            dir_.Names());
}

// A log that keeps the run's warnings too, one "<place>: <what>" a line.
class WarnedLog : public MemoryLog {
 public:
  void Warn(std::string_view place, std::string_view what) override {
    warnings_.append(place).append(": ").append(what) += '\n';
  }
  const std::string& warnings() const { return warnings_; }

 private:
  std::string warnings_;
};

// The run reads its change list some records ahead of the one it applies;
// a list longer than that still applies each record once, in its order,
// with its own line number.
TEST_F(ChangeRunTest, LongChangeListAppliesEveryRecordInItsOrder) {
  const std::string target =
      "[A]\nk=0\nj=0\n[B]\nk=0\n[C]\nx=1\nk=5\n[A]\nk=9\n";
  std::string changes;
  std::vector<int> no_anchor;  // line numbers, from 1
  int line = 0;
  for (int i = 0; i < 70; ++i) {
    const char* section = i % 3 == 0 ? "[A]" : i % 3 == 1 ? "[B]" : "[C]";
    changes += std::string(section) + "\tk\t" + std::to_string((i + 3) % 7) +
               "\n";
    ++line;
    if (i % 5 == 0) {
      changes += "[A]\tn" + std::to_string(i) + "\tv\n";
      ++line;
    }
    if (i % 11 == 0) {
      changes += i % 2 == 0 ? "\n" : "no tab\n";
      ++line;
    }
    if (i % 13 == 0) {
      changes += "[Missing]\tk\t1\n";
      no_anchor.push_back(++line);
    }
  }
  WriteBytes(Target(), target);
  WriteBytes(dir_ / "werte.ini", changes);

  reference::WorkingLines expected = reference::SplitLines(target);
  MemoryLog expected_log;
  ForEachLine(changes, [&](std::string_view change) {
    ChangeFields record = SplitChangeLine(change);
    if (record.Section.empty() || record.Key.empty()) return;
    reference::SetKeyValue(expected, expected_log, record.Section, record.Key,
                           record.Value);
  });

  WarnedLog log;
  ASSERT_TRUE(RunChanges(Settings(), log, file_system_, kMay17, random_).completed);
  EXPECT_EQ(reference::JoinLines(expected, reference::LineEndOf(target)),
            ReadBytes(Target()));
  EXPECT_EQ("Zeilen in my.ini = 10\nZeilen in werte.ini = " +
                std::to_string(line) + "\n\n" + expected_log.text() +
                "-- Ende --\n",
            log.text());
  std::string warned;
  for (int number : no_anchor)
    warned += (dir_ / "werte.ini") + ":" + std::to_string(number) +
              ": der Anker \"[Missing]\" steht in keiner Zeile; die Zeile "
              "\xC3\xA4ndert nichts\n";
  EXPECT_EQ(warned, log.warnings());
}

TEST_F(ChangeRunTest, NothingToChangeLeavesTargetUntouched) {
  WriteBytes(Target(), "[Net]\nPort=80\n");
  WriteBytes(dir_ / "werte.ini", "[Net]\tPort\t80\n[Web]\tPort\t1\n");
  // An old modification time makes a rewrite visible even if it wrote the same bytes. The second
  // entry is the modification time, the first the access time.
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
  // An empty target has no "[Net]" line to add below, so the record changes nothing and no backup
  // is made.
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
  // The log reads as in a real run, "M: Port=81" included; just the writing of backup and target
  // is left out.
  EXPECT_EQ(
      "Zeilen in my.ini = 2\nZeilen in werte.ini = 1\n\nM: Port=81\n-- Ende --\n",
      log_.text());
  EXPECT_EQ("[Net]\nPort=80\n", ReadBytes(Target()));
  EXPECT_EQ((std::vector<std::string>{"my.ini", "werte.ini"}), dir_.Names());
}

TEST_F(ChangeRunTest, SecondRunOnSameDayKeepsFirstBackup) {
  WriteBytes(Target(), "[Net]\nPort=1\n");
  WriteBytes(dir_ / "werte.ini", "[Net]\tPort\t2\n");
  RunOutcome first = RunChanges(Settings(), log_, file_system_, kMay17, random_);
  EXPECT_TRUE(first.completed);
  EXPECT_EQ(Backup(), first.backup);
  EXPECT_EQ("", first.day_backup);
  WriteBytes(dir_ / "werte.ini", "[Net]\tPort\t3\n");
  RunOutcome second =
      RunChanges(Settings(), log_, file_system_, kMay17, random_);
  EXPECT_TRUE(second.completed);
  EXPECT_EQ("", second.backup);
  EXPECT_EQ(Backup(), second.day_backup);
  // Nothing written, nothing told.
  RunOutcome third = RunChanges(Settings(), log_, file_system_, kMay17, random_);
  EXPECT_EQ("", third.backup);
  EXPECT_EQ("", third.day_backup);
  EXPECT_EQ("[Net]\nPort=1\n", ReadBytes(Backup()));
  EXPECT_EQ("[Net]\n# Port=1\n# Port=2\nPort=3\n", ReadBytes(Target()));
  EXPECT_EQ((std::vector<std::string>{"my.ini", "my_2024-05-17.ini", "werte.ini"}),
            dir_.Names());
}

TEST_F(ChangeRunTest, MissingFilesEndTheRunWithTheirMessage) {
  EXPECT_FALSE(Run(Settings()));
  EXPECT_EQ("Datei " + Target() + " kann nicht ge\xF6" "ffnet werden\n", log_.text());

  log_.Clear();
  WriteBytes(Target(), "[Net]\n");
  EXPECT_FALSE(Run(Settings()));
  // The target is read and counted before the change list is opened, so its count comes ahead of
  // the message.
  EXPECT_EQ("Zeilen in my.ini = 1\nDatei " + (dir_ / "werte.ini") +
                " kann nicht ge\xF6" "ffnet werden\n",
            log_.text());
  EXPECT_EQ("[Net]\n", ReadBytes(Target()));
}

TEST_F(ChangeRunTest, TargetLockedByAnotherProgramIsNotRead) {
  WriteBytes(Target(), "[Net]\n");
  WriteBytes(dir_ / "werte.ini", "[Net]\tPort\t1\n");
  int other = open(Target().c_str(), O_RDONLY);
  // A shared lock clashes with an exclusive one but not with another shared one, so the refusal
  // shows that the run wants the target for itself. The lock belongs to this separate open, which
  // is why it works against a run in the same process.
  ASSERT_EQ(0, flock(other, LOCK_SH));
  EXPECT_FALSE(Run(Settings()));
  close(other);
  EXPECT_EQ("Datei " + Target() + " kann nicht ge\xF6" "ffnet werden\n", log_.text());
  EXPECT_EQ("[Net]\n", ReadBytes(Target()));
}

TEST_F(ChangeRunTest, ChangeListMayBeTheTargetItself) {
  WriteBytes(Target(), "[Net]\tPort\t1\n");
  RunSettings settings = Settings();
  // The run must be able to read the list while it holds the target open. The second count below
  // still says werte.ini, so that name does not come from ChangeListPath.
  settings.ChangeListPath = Target();
  EXPECT_TRUE(Run(settings));
  EXPECT_EQ("Zeilen in my.ini = 1\nZeilen in werte.ini = 1\n\n-- Ende --\n",
            log_.text());
}

TEST_F(ChangeRunTest, FailedWriteKeepsOldBytesAndLeavesNoTemporaryFile) {
  // Over 4000 bytes, so neither a backup nor a new target fits under the limit of 1000.
  std::string old_content(4000, 'x');
  old_content = "[Net]\n" + old_content + "=1\n";
  WriteBytes(Target(), old_content);
  WriteBytes(dir_ / "werte.ini", "[Net]\tPort\t81\n");
  std::string outcome = testing_support::RunInChild({.file_size_limit = 1000}, [&] {
    MemoryLog log;
    try {
      RunChanges(Settings(), log, file_system_, kMay17, random_);
      return std::string("no error");
    } catch (const platform::Exception& e) {
      return e.what() + std::string("|") + log.text();
    }
  });
  // The changes are worked out and logged before anything is written, so "A: Port=81" appears
  // although the write fails; "-- Ende --" is missing because the run did not finish.
  EXPECT_EQ("Stream-Write-Fehler|Zeilen in my.ini = 2\nZeilen in werte.ini = 1\n\nA: Port=81\n",
            outcome);
  EXPECT_EQ(old_content, ReadBytes(Target()));
  EXPECT_EQ((std::vector<std::string>{"my.ini", "werte.ini"}), dir_.Names());
}

TEST_F(ChangeRunTest, TargetThatMayNotBeWrittenIsNotReplaced) {
  WriteBytes(Target(), "[Net]\n");
  WriteBytes(dir_ / "werte.ini", "[Net]\tPort\t81\n");
  // Anyone may create and rename files in this folder, so the folder itself would allow the target
  // to be replaced. What has to stop the run is the target's own mode, 0444.
  ASSERT_EQ(0, chmod(dir_.path().c_str(), 0777));
  ASSERT_EQ(0, chmod(Target().c_str(), 0444));
  ASSERT_EQ(0, chmod((dir_ / "werte.ini").c_str(), 0444));
  std::string outcome = testing_support::RunInChild(
      {.as_nobody = testing_support::RunningAsRoot()}, [&] {
        MemoryLog log;
        try {
          RunChanges(Settings(), log, file_system_, kMay17, random_);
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
  EXPECT_EQ("[Net]\nPort=81\n", ReadBytes(Target()));
}

TEST_F(ChangeRunTest, SymbolicLinkStaysALink) {
  WriteBytes(dir_ / "real.ini", "[Net]\r\n");
  ASSERT_EQ(0, symlink("real.ini", Target().c_str()));
  WriteBytes(dir_ / "werte.ini", "[Net]\tPort\t81\n");
  EXPECT_TRUE(Run(Settings()));
  struct stat status;
  ASSERT_EQ(0, lstat(Target().c_str(), &status));
  EXPECT_TRUE(S_ISLNK(status.st_mode));
  EXPECT_EQ("[Net]\r\nPort=81\r\n", ReadBytes(dir_ / "real.ini"));
  EXPECT_EQ("[Net]\r\n", ReadBytes(Backup()));
}

}  // namespace
}  // namespace engine
