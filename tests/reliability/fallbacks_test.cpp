// With the stand-in for a file system without unnamed files or exchanging
// renames preloaded (fallbacks_preload.cpp; the test
// Fallbacks.KillNameSwapAndPlantedPaths), the program really goes the other
// way: every call the stand-in answered shows in its log, and the run
// still keeps the old bytes and writes the new ones, leaving nothing else.

#include <stdlib.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/reliability/files.h"
#include "tests/reliability/names.h"

namespace reliability {
namespace {

TEST(Fallbacks, AreTakenWhereTheFileSystemLacksTheCalls) {
  if (getenv("ZEILOMAT_FALLBACKS_PRELOADED") == nullptr)
    GTEST_SKIP() << "runs with the stand-in preloaded";
  struct Case {
    const char* what;
    mode_t folder_mode;
    const char* calls;  // answered by the stand-in, in order
  };
  static const Case kCases[] = {
      // The backup is a second name of the old file; the new file is made
      // under a temporary name and renamed over the old one.
      {"a folder only root may write", 0700, "O_TMPFILE\nRENAME_EXCHANGE\n"},
      // The backup is a copy, named by a link where the rename cannot
      // refuse to replace.
      {"a shared sticky folder", 01777,
       "O_TMPFILE\nRENAME_NOREPLACE\nO_TMPFILE\nRENAME_EXCHANGE\n"},
  };
  for (const Case& c : kCases) {
    TempDir dir;
    TempDir log_dir;
    std::string log = log_dir / "calls";
    ASSERT_EQ(0, setenv("ZEILOMAT_FALLBACKS_LOG", log.c_str(), 1));
    ASSERT_EQ(0, chmod(dir.path().c_str(), c.folder_mode));
    std::string backup = "my" + TodayStamp() + ".ini";
    WriteBytes(dir / "my.ini", "[Net]\r\nPort=1\r\n");
    WriteBytes(dir / "werte.ini", "[Net]\tPort\t2\r\n");

    Finish finish =
        RunProgram({.arguments = {dir / "my.ini", dir / "werte.ini"}});
    unsetenv("ZEILOMAT_FALLBACKS_LOG");

    EXPECT_EQ(0, finish.exit_code) << c.what << finish.err;
    EXPECT_EQ(c.calls, ReadBytes(log)) << c.what;
    EXPECT_EQ("[Net]\r\n# Port=1\r\nPort=2\r\n", ReadBytes(dir / "my.ini"))
        << c.what;
    EXPECT_EQ("[Net]\r\nPort=1\r\n", ReadBytes(dir / backup)) << c.what;
    EXPECT_EQ(std::vector<std::string>{},
              Others(dir.path(), {"my.ini", "werte.ini", backup}))
        << c.what;
  }
}

}  // namespace
}  // namespace reliability
