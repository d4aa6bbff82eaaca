// What a rewrite may not give away: the new target keeps the old one's
// owner, group and permission bits (as far as the process may set them)
// and never becomes readable by more people; and the program opens no
// path that it finds inside a file.

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/reliability/report.h"
#include "tests/support/program.h"
#include "tests/support/temp_dir.h"

namespace reliability {
namespace {

using testing_support::Finish;
using testing_support::ReadBytes;
using testing_support::RunProgram;
using testing_support::TempDir;
using testing_support::WriteBytes;

TEST(Rewrite, KeepsOwnerGroupAndPermissionBits) {
  if (geteuid() != 0) GTEST_SKIP() << "giving files to other users needs root";
  struct Case {
    const char* what;
    uid_t uid;
    gid_t gid;
    mode_t mode;
    bool as_nobody;
    std::vector<gid_t> groups;  // of the user running the program
    uid_t expected_uid;
    gid_t expected_gid;
    mode_t expected_mode;
  };
  static const Case kCases[] = {
      {"another user's file, rewritten by root", 65534, 65534, 0640, false, {},
       65534, 65534, 0640},
      {"a private file, rewritten by root", 0, 0, 0600, false, {}, 0, 0, 0600},
      {"a read-only file, rewritten by root", 0, 0, 0444, false, {}, 0, 0,
       0444},
      {"a group's file, rewritten by a member", 0, 100, 0664, true, {100},
       65534, 100, 0664},
      {"the owner's file in a group the owner is not in", 65534, 0, 0640, true,
       {}, 65534, 65534, 0600},
      {"a file everybody may write", 0, 0, 0666, true, {}, 65534, 65534,
       0666},
  };
  for (const Case& c : kCases) {
    TempDir dir;
    ASSERT_EQ(0, chmod(dir.path().c_str(), 0777));
    WriteBytes(dir / "my.ini", "[Net]\r\nPort=1\r\n");
    WriteBytes(dir / "werte.ini", "[Net]\tPort\t2\r\n");
    ASSERT_EQ(0, chown((dir / "my.ini").c_str(), c.uid, c.gid));
    ASSERT_EQ(0, chmod((dir / "my.ini").c_str(), c.mode));
    ASSERT_EQ(0, chmod((dir / "werte.ini").c_str(), 0644));

    Finish finish = RunProgram({.arguments = {dir / "my.ini", dir / "werte.ini"},
                                .as_nobody = c.as_nobody,
                                .groups = c.groups});

    EXPECT_EQ(0, finish.exit_code) << c.what << finish.out << finish.err;
    EXPECT_EQ("[Net]\r\n# Port=1\r\nPort=2\r\n", ReadBytes(dir / "my.ini"))
        << c.what;
    struct stat status = {};
    ASSERT_EQ(0, stat((dir / "my.ini").c_str(), &status));
    EXPECT_EQ(c.expected_uid, status.st_uid) << c.what;
    EXPECT_EQ(c.expected_gid, status.st_gid) << c.what;
    EXPECT_EQ(c.expected_mode, status.st_mode & 07777) << c.what;
    bool same = status.st_uid == c.expected_uid &&
                status.st_gid == c.expected_gid &&
                (status.st_mode & 07777) == c.expected_mode;
    char modes[64];
    std::snprintf(modes, sizeof modes, "%04o %u:%u became %04o %u:%u",
                  static_cast<unsigned>(c.mode), c.uid, c.gid,
                  static_cast<unsigned>(status.st_mode & 07777), status.st_uid,
                  status.st_gid);
    Record({std::string("Owner and permissions: ") + c.what, 1,
            std::string(modes) + (same ? "" : " (NOT AS PROMISED)"), 0,
            finish.seconds, finish.max_rss_kb});
  }
}

// The names of files found in the target and the change list are never
// opened: a watch on such a file sees nothing during a run. The second run
// names the file as its change list, which shows that the watch sees opens.
TEST(Content, NamesNoFileTheProgramOpens) {
  TempDir dir;
  std::string victim = dir / "victim";
  WriteBytes(victim, "[Net]\r\n");
  WriteBytes(dir / "my.ini", "[Net]\r\nInclude=" + victim + "\r\n" + victim +
                                 "=1\r\n[" + victim + "]\r\n");
  WriteBytes(dir / "werte.ini", "[Net]\tInclude\t" + victim + "\r\n" + victim +
                                    "\t" + victim + "\t" + victim + "\r\n[" +
                                    victim + "]\tPath\t" + victim + "\r\n");
  int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, victim.c_str(),
                              IN_OPEN | IN_ACCESS | IN_MODIFY | IN_ATTRIB),
            0);
  auto events = [watch] {
    char buffer[4096];
    ssize_t got = read(watch, buffer, sizeof buffer);
    return got > 0 ? got : 0;
  };

  Finish finish = RunProgram({{dir / "my.ini", dir / "werte.ini"}});

  EXPECT_EQ(0, finish.exit_code) << finish.out << finish.err;
  EXPECT_NE(std::string::npos, finish.out.find("A: Path=" + victim + "\n"));
  EXPECT_EQ(0, events()) << "a path from a file's content was opened";

  Finish control = RunProgram({{dir / "my.ini", victim}});
  EXPECT_EQ(0, control.exit_code);
  EXPECT_GT(events(), 0) << "the watch sees nothing at all";
  close(watch);
  Record({"Paths inside the target and the change list", 1,
          "none of them opened (watched with inotify)", 0, finish.seconds,
          finish.max_rss_kb});
}

}  // namespace
}  // namespace reliability
