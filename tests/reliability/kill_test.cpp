// Runs that end abruptly or meet each other: the program killed with SIGKILL
// at random moments of a run that rewrites a large file, and two runs started
// at once on one file. The target always holds exactly its old or exactly
// its new bytes, an existing backup is unchanged, what a kill leaves is
// never more readable than the target and recognisable by its name, and no
// run's update is lost.

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "tests/reliability/files.h"
#include "tests/reliability/names.h"
#include "tests/reliability/report.h"

namespace reliability {
namespace {

TEST(Kill, AtRandomMomentsLeavesOldOrNewBytesAndTheBackupIntact) {
  TempDir dir;
  const std::string old_bytes = ManyLines(200000);
  const std::string changes = "[Net]\tPort\t8080\r\n";
  const std::string new_bytes =
      "[Net]\r\nPort=8080\r\n" + old_bytes.substr(strlen("[Net]\r\n"));
  const std::string earlier_backup = "[Net]\r\nPort=1\r\n";
  const std::string backup_name = "my" + TodayStamp() + ".ini";

  // One whole run tells how long the moments to kill at may be.
  std::filesystem::create_directory(dir / "whole");
  WriteBytes(dir / "whole/my.ini", old_bytes);
  WriteBytes(dir / "whole/werte.ini", changes);
  Finish whole = RunProgram({{dir / "whole/my.ini", dir / "whole/werte.ini"}});
  ASSERT_EQ(0, whole.exit_code) << whole.out << whole.err;
  ASSERT_EQ(new_bytes, ReadBytes(dir / "whole/my.ini"));
  long span = static_cast<long>(whole.seconds * 1.2e6);

  const int trials = Trials(10);
  unsigned seed = std::random_device()();
  std::mt19937 random(seed);
  std::uniform_int_distribution<long> moment(0, span);
  int old_kept = 0, new_written = 0, ended_before_kill = 0, leftovers = 0;
  std::uint64_t lost = 0;
  Row row;
  for (int trial = 0; trial < trials; ++trial) {
    std::string folder = dir / ("trial" + std::to_string(trial));
    std::filesystem::create_directory(folder);
    bool had_backup = trial % 2 == 1;
    WriteBytes(folder + "/my.ini", old_bytes);
    // A mode of its own, which nothing the run makes may pass.
    ASSERT_EQ(0, chmod((folder + "/my.ini").c_str(), 0640));
    WriteBytes(folder + "/werte.ini", changes);
    if (had_backup) WriteBytes(folder + "/" + backup_name, earlier_backup);
    long at = moment(random);
    std::string label = "seed " + std::to_string(seed) + ", trial " +
                        std::to_string(trial) + ", kill after " +
                        std::to_string(at) + " us";

    Finish killed = RunProgram({.arguments = {folder + "/my.ini",
                                              folder + "/werte.ini"},
                                .kill_after_microseconds = at});
    row.seconds = std::max(row.seconds, killed.seconds);
    row.max_rss_kb = std::max(row.max_rss_kb, killed.max_rss_kb);
    if (killed.signal == 0) ++ended_before_kill;
    std::string target = ReadBytes(folder + "/my.ini");
    EXPECT_TRUE(target == old_bytes || target == new_bytes) << label;
    if (target == old_bytes) ++old_kept;
    else if (target == new_bytes) ++new_written;
    else lost += old_bytes.size();
    std::string backup = folder + "/" + backup_name;
    if (had_backup) {
      EXPECT_EQ(earlier_backup, ReadBytes(backup)) << label;
      if (ReadBytes(backup) != earlier_backup) lost += earlier_backup.size();
    } else if (Exists(backup)) {
      EXPECT_EQ(old_bytes, ReadBytes(backup)) << label;
    }
    for (const std::string& name :
         Others(folder, {"my.ini", "werte.ini", backup_name})) {
      ++leftovers;
      EXPECT_EQ(0u, name.rfind(".my.ini.zeilomat-", 0)) << label << ": " << name;
      // Private while it is written, then with the target's mode: a kill
      // between its naming and the exchange leaves it so. Never more
      // readable than the target.
      mode_t mode = ModeOf(folder + "/" + name);
      EXPECT_TRUE(S_ISREG(mode)) << label << ": " << name;
      EXPECT_TRUE((mode & 07777) == 0600 || (mode & 07777) == 0640)
          << label << ": " << name << " has mode " << std::oct
          << (mode & 07777);
    }

    // Whatever the kill left behind, the next run completes the change.
    Finish next = RunProgram({{folder + "/my.ini", folder + "/werte.ini"}});
    EXPECT_EQ(0, next.exit_code) << label << next.out << next.err;
    EXPECT_EQ(new_bytes, ReadBytes(folder + "/my.ini")) << label;
    EXPECT_EQ(had_backup ? earlier_backup : old_bytes, ReadBytes(backup))
        << label;
    std::filesystem::remove_all(folder);
  }
  EXPECT_EQ(0u, lost);
  row.what = "Killed (SIGKILL) at a random moment of a run rewriting 6 MB";
  row.trials = trials;
  row.outcome = std::to_string(old_kept) + " old bytes, " +
                std::to_string(new_written) + " new bytes (" +
                std::to_string(ended_before_kill) + " ended before the kill); " +
                std::to_string(leftovers) +
                " temporary files left, none more readable than the target; "
                "every next run completed";
  row.bytes_lost = lost;
  Record(row);
}

// A run may succeed or be refused with exit code 1, but its exit code and the file must agree: the
// key is there exactly when the run reported success. Each round starts from a freshly written
// target.
TEST(TwoRunsAtOnce, LoseNoUpdate) {
  TempDir dir;
  WriteBytes(dir / "a.txt", "[Net]\tFirst\t1\r\n");
  WriteBytes(dir / "b.txt", "[Net]\tSecond\t2\r\n");
  const int rounds = Trials(10);
  int both = 0, one_refused = 0;
  std::uint64_t lost = 0;
  Row row{.what = "Two runs started at once on one file, each adding a key"};
  for (int round = 0; round < rounds; ++round) {
    WriteBytes(dir / "my.ini", ManyLines(20000));
    Finish finishes[2];
    // The child starts one run while the parent starts the other, so that they overlap. Only the
    // exit code comes back from the child, which is why the times and memory recorded below are
    // those of the parent's run.
    pid_t pid = fork();
    if (pid == 0) {
      Finish first = RunProgram({{dir / "my.ini", dir / "a.txt"}});
      // _exit runs no destructors, so the child's copy of `dir` does not clean up the folder that
      // the parent is still using.
      _exit(first.exit_code);
    }
    finishes[1] = RunProgram({{dir / "my.ini", dir / "b.txt"}});
    int status = 0;
    waitpid(pid, &status, 0);
    // A child that did not exit normally yields -1, which the check for 0 or 1 then rejects.
    finishes[0].exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::string after = ReadBytes(dir / "my.ini");
    // The line breaks on both sides make sure that a whole line matches and not a part of a longer
    // one.
    bool first_in = after.find("\r\nFirst=1\r\n") != std::string::npos;
    bool second_in = after.find("\r\nSecond=2\r\n") != std::string::npos;
    std::string label = "round " + std::to_string(round);
    EXPECT_TRUE(finishes[0].exit_code == 0 || finishes[0].exit_code == 1)
        << label;
    EXPECT_TRUE(finishes[1].exit_code == 0 || finishes[1].exit_code == 1)
        << label;
    // Every run that reported success has its key in the file.
    EXPECT_EQ(finishes[0].exit_code == 0, first_in) << label;
    EXPECT_EQ(finishes[1].exit_code == 0, second_in) << label;
    if ((finishes[0].exit_code == 0 && !first_in) ||
        (finishes[1].exit_code == 0 && !second_in))
      lost += after.size();
    if (first_in && second_in) ++both;
    else ++one_refused;
    // Today's backup would otherwise still be there in the next round, which is to begin without
    // one.
    std::filesystem::remove(dir / ("my" + TodayStamp() + ".ini"));
    row.seconds = std::max(row.seconds, finishes[1].seconds);
    row.max_rss_kb = std::max(row.max_rss_kb, finishes[1].max_rss_kb);
  }
  row.trials = rounds;
  row.outcome = std::to_string(both) + " times both keys written, " +
                std::to_string(one_refused) +
                " times one run refused with the open error; no update lost";
  row.bytes_lost = lost;
  Record(row);
}

// Stricter than the test with two runs: here no run may be refused, so all twenty have to succeed
// although they compete for the same file.
TEST(TwentyRunsAtOnce, AllCompleteOneAfterTheOtherAndKeepEveryKey) {
  TempDir dir;
  const int runs = 20;
  WriteBytes(dir / "my.ini", ManyLines(20000));
  for (int i = 0; i < runs; ++i)
    WriteBytes(dir / ("werte" + std::to_string(i) + ".ini"),
               "[Net]\tKey" + std::to_string(i) + "\t" + std::to_string(i) +
                   "\r\n");
  std::vector<pid_t> children;
  // All children are started before the first one is waited for; waiting inside this loop would
  // run them one by one.
  for (int i = 0; i < runs; ++i) {
    pid_t pid = fork();
    if (pid == 0) {
      Finish finish = RunProgram(
          {{dir / "my.ini", dir / ("werte" + std::to_string(i) + ".ini")}});
      _exit(finish.exit_code == 0 ? 0 : 1);
    }
    children.push_back(pid);
  }
  int completed = 0;
  // Only when every child has been collected is the target final and can be read.
  for (pid_t pid : children) {
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) ++completed;
  }

  EXPECT_EQ(runs, completed);
  std::string after = ReadBytes(dir / "my.ini");
  int kept = 0;
  for (int i = 0; i < runs; ++i) {
    std::string line = "\r\nKey" + std::to_string(i) + "=" +
                       std::to_string(i) + "\r\n";
    EXPECT_NE(std::string::npos, after.find(line)) << line;
    if (after.find(line) != std::string::npos) ++kept;
  }
  // The last number is the count of missing keys, not of bytes: 19 keys found gives 1. Time and
  // memory stay 0, as the children's figures do not reach this process.
  Record({"Twenty runs started at once on one file, each adding a key", 1,
          std::to_string(completed) + " of 20 runs completed, " +
              std::to_string(kept) + " of 20 keys in the file",
          static_cast<std::uint64_t>(runs - kept)});
}

}  // namespace
}  // namespace reliability
