// The day's backup is real: its own copy of the old bytes that nothing
// else can change, made beside the path as given, with the target's name
// never missing meanwhile; and a run that cannot make it writes nothing.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/reliability/files.h"
#include "tests/reliability/names.h"
#include "tests/reliability/report.h"

namespace reliability {
namespace {

const std::string kOldBytes = "[Net]\r\nPort=1\r\n";
const std::string kNewBytes = "[Net]\r\n# Port=1\r\nPort=2\r\n";
const std::string kChanges = "[Net]\tPort\t2\r\n";

TEST(Backup, OfAFileWithASecondLinkIsACopyThatLaterEditsLeaveAlone) {
  TempDir dir;
  WriteBytes(dir / "my.ini", kOldBytes);
  ASSERT_EQ(0, link((dir / "my.ini").c_str(), (dir / "other.ini").c_str()));
  WriteBytes(dir / "werte.ini", kChanges);

  Finish finish = RunProgram({{dir / "my.ini", dir / "werte.ini"}});
  // The other name still holds the old file; editing it in place must not
  // reach the backup.
  std::ofstream(dir / "other.ini", std::ios::binary | std::ios::in) << "XXXX";

  EXPECT_EQ(0, finish.exit_code) << finish.out << finish.err;
  EXPECT_EQ(kNewBytes, ReadBytes(dir / "my.ini"));
  EXPECT_EQ("XXXX]\r\nPort=1\r\n", ReadBytes(dir / "other.ini"));
  std::string backup = dir / ("my" + TodayStamp() + ".ini");
  EXPECT_EQ(kOldBytes, ReadBytes(backup));
  bool kept = ReadBytes(backup) == kOldBytes;
  Record({"Target with a second hard link, edited after the run", 1,
          kept ? "the backup is a copy and keeps the old bytes"
               : "THE BACKUP CHANGED WITH THE OTHER LINK",
          kept ? 0 : kOldBytes.size()});
}

// As an ordinary user rewriting a set-user-ID file of root's that everybody
// may write, the kernel's protection of hard links refuses the link.
TEST(Backup, WhereTheKernelRefusesALinkIsACopyAndTheTargetNeverGoesMissing) {
  if (geteuid() != 0) GTEST_SKIP() << "needs a file of another user";
  if (ReadBytes("/proc/sys/fs/protected_hardlinks") != "1\n")
    GTEST_SKIP() << "the kernel does not protect hard links here";
  if (access("/usr/bin/strace", X_OK) != 0)
    GTEST_SKIP() << "strace is not installed";
  TempDir dir;
  ASSERT_EQ(0, chmod(dir.path().c_str(), 0777));
  std::string target = dir / "my.ini";
  std::string backup = dir / ("my" + TodayStamp() + ".ini");
  WriteBytes(target, kOldBytes);
  ASSERT_EQ(0, chmod(target.c_str(), 04666));
  WriteBytes(dir / "werte.ini", kChanges);

  // While the run is held at the rename that gives the new file its name,
  // the target must be there with its old bytes.
  pid_t watcher = fork();
  if (watcher == 0) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!Exists(backup) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::ifstream in(target, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    _exit(Exists(backup) && bytes == kOldBytes ? 0 : 1);
  }
  Finish finish = RunProgram(
      {.arguments = {target, dir / "werte.ini"},
       .as_nobody = true,
       .wrapper = {"/usr/bin/strace", "-f", "-o", "/dev/null", "-e",
                   "trace=rename,renameat,renameat2", "-e",
                   "inject=rename,renameat,renameat2:delay_enter=1000000"}});
  int status = 0;
  waitpid(watcher, &status, 0);

  EXPECT_TRUE(WIFEXITED(status)) << "the watcher did not finish";
  EXPECT_EQ(0, WEXITSTATUS(status))
      << "the target was missing or changed while the backup existed";
  EXPECT_EQ(0, finish.exit_code) << finish.out << finish.err;
  EXPECT_EQ(kNewBytes, ReadBytes(target));
  EXPECT_EQ(kOldBytes, ReadBytes(backup));
  struct stat target_status = {}, backup_status = {};
  ASSERT_EQ(0, stat(target.c_str(), &target_status));
  ASSERT_EQ(0, stat(backup.c_str(), &backup_status));
  EXPECT_EQ(1u, backup_status.st_nlink);
  // Neither copy gives the user a set-user-ID file of root's.
  EXPECT_EQ(0u, backup_status.st_mode & S_ISUID);
  EXPECT_EQ(0u, target_status.st_mode & S_ISUID);
  bool kept = WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
              ReadBytes(backup) == kOldBytes;
  Record({"Hard link refused by the kernel (user rewrites root's file), run "
          "held before the rename",
          1,
          kept ? "the backup is a copy; the target was there all the time"
               : "TARGET MISSING OR BACKUP WRONG",
          kept ? 0 : kOldBytes.size(), finish.seconds, finish.max_rss_kb});
}

TEST(Backup, ThatCannotBeMadeStopsTheRunBeforeAnythingIsWritten) {
  struct Case {
    const char* what;
    const char* target;  // under the test's folder
    const char* backup;  // the name the message gives
    const char* reason;
  };
  const std::string stamp = TodayStamp();
  const std::string short_backup = "c" + stamp + "/a.i";
  const std::string link_backup = "locked/my" + stamp + ".ini";
  const std::string full_backup = "small/my" + stamp + ".ini";
  const Case cases[] = {
      {"a target name under four bytes: the date would go into the folder",
       "c/a.i", short_backup.c_str(),
       "die Sicherung l\xC3\xA4ge in einem anderen Ordner als die Datei"},
      {"the path given is a link in a folder the user may not write",
       "locked/my.ini", link_backup.c_str(), "Permission denied"},
      {"no room for the copy on the file system of the path given",
       "small/my.ini", full_backup.c_str(), "No space left on device"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    ASSERT_EQ(0, chmod(dir.path().c_str(), 0755));
    std::string real = dir / "real/my.ini";
    std::filesystem::create_directory(dir / "real");
    std::filesystem::create_directory(dir / "c");
    WriteBytes(dir / "c/a.i", kOldBytes);
    WriteBytes(real, kOldBytes);
    WriteBytes(dir / "werte.ini", kChanges);
    Launch launch{{dir / c.target, dir / "werte.ini"}};
    std::unique_ptr<SmallDisk> disk;
    std::string written = dir / c.target;
    if (std::string(c.target) == "locked/my.ini") {
      if (geteuid() != 0) GTEST_SKIP() << "needs root to set the stage";
      // The user may write the file and its folder, not the link's folder.
      std::filesystem::create_directory(dir / "locked");
      ASSERT_EQ(0, symlink(real.c_str(), (dir / "locked/my.ini").c_str()));
      ASSERT_EQ(0, chown((dir / "real").c_str(), 65534, 65534));
      ASSERT_EQ(0, chown(real.c_str(), 65534, 65534));
      launch.as_nobody = true;
      written = real;
    } else if (std::string(c.target) == "small/my.ini") {
      disk = std::make_unique<SmallDisk>(dir / "small", "64k");
      if (!disk->mounted()) {
        std::cout << "[ SKIPPED  ] " << c.what
                  << ": mounting a small file system is not permitted here\n";
        continue;
      }
      // The link sits on the small disk, the file it names on the large
      // one: the backup beside the link has to be a copy, and the small
      // disk is full.
      ASSERT_EQ(0, symlink(real.c_str(), (dir / "small/my.ini").c_str()));
      WriteBytes(real, std::string(100000, 'x') + "\r\n" + kOldBytes);
      int fill = open((dir / "small/fill").c_str(), O_WRONLY | O_CREAT, 0600);
      std::string block(4096, 'f');
      while (write(fill, block.data(), block.size()) > 0) {
      }
      close(fill);
      written = real;
    }
    std::string before = ReadBytes(written);

    Finish finish = RunProgram(launch);

    EXPECT_EQ(1, finish.exit_code) << c.what << finish.out;
    EXPECT_EQ("zeilomat: " + (dir / c.backup) + ": " + c.reason + "\nDatei " +
                  (dir / c.backup) + " kann nicht erstellt werden.\n",
              finish.err)
        << c.what;
    EXPECT_EQ(before, ReadBytes(written)) << c.what;
    EXPECT_FALSE(Exists(dir / c.backup)) << c.what;
    std::string folder = written.substr(0, written.rfind('/'));
    EXPECT_EQ(std::vector<std::string>{},
              Others(folder, {"my.ini", "a.i"}))
        << c.what;
    bool kept = before == ReadBytes(written);
    Record({std::string("Backup impossible: ") + c.what, 1,
            kept ? "the run fails naming the backup; the target is unchanged"
                 : "TARGET CHANGED WITHOUT A BACKUP",
            kept ? 0 : before.size()});
  }
}

}  // namespace
}  // namespace reliability
