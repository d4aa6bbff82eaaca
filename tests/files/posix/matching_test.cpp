#include "files/posix/matching.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "files/posix/posix_file_system.h"
#include "platform/exception.h"
#include "tests/support/temp_dir.h"

namespace files {
namespace {

using testing_support::TempDir;
using testing_support::WriteBytes;

bool NameEndsInBak(std::string_view name) { return name.ends_with(".bak"); }

// "@" stands for the test's folder.
std::vector<std::string> Filled(std::vector<std::string> paths,
                                const TempDir& dir) {
  for (std::string& path : paths)
    if (path.starts_with("@")) path = dir.path() + path.substr(1);
  return paths;
}

TEST(MatchPattern, NamesTheFilesOfEachPartInByteOrder) {
  TempDir dir;
  for (const char* name :
       {"b.ini", "a.ini", "B.ini", ".h.ini", "a.ini.bak", "x.bak", "k.conf",
        "sub/x/c.ini", "sub/y/c.ini", "sub/z/d.ini", "sub/f.ini/c.ini"}) {
    std::filesystem::create_directories(
        std::filesystem::path(dir / name).parent_path());
    WriteBytes(dir / name, "");
  }
  std::filesystem::create_directory(dir / "d.ini");
  struct Case {
    std::string pattern;
    std::vector<std::string> paths;
    std::vector<std::string> left_out;
  };
  const Case kCases[] = {
      {"@/*.ini", {"@/B.ini", "@/a.ini", "@/b.ini"}, {}},
      {"@/.*.ini", {"@/.h.ini"}, {}},
      {"@/?.ini", {"@/B.ini", "@/a.ini", "@/b.ini"}, {}},
      {"@/[ab].*", {"@/a.ini", "@/b.ini"}, {"@/a.ini.bak"}},
      {"@/*",
       {"@/B.ini", "@/a.ini", "@/b.ini", "@/k.conf"},
       {"@/a.ini.bak", "@/x.bak"}},
      {"@/sub/*/c.ini",
       {"@/sub/f.ini/c.ini", "@/sub/x/c.ini", "@/sub/y/c.ini"},
       {}},
      {"@/sub/*.ini", {}, {}},
      {"@/*/*/d.ini", {"@/sub/z/d.ini"}, {}},
      {"@/none.ini", {"@/none.ini"}, {}},
      {"@/*.none", {}, {}},
  };
  PosixFileSystem file_system;
  for (const Case& c : kCases) {
    Matched matched =
        file_system.Match(Filled({c.pattern}, dir)[0], NameEndsInBak);
    EXPECT_EQ(Filled(c.paths, dir), matched.paths) << c.pattern;
    EXPECT_EQ(Filled(c.left_out, dir), matched.left_out) << c.pattern;
  }
}

TEST(MatchPattern, AFolderThatCannotBeListedIsNamed) {
  TempDir dir;
  WriteBytes(dir / "a.ini", "");
  PosixFileSystem file_system;
  try {
    file_system.Match(dir / "none/*.ini", NameEndsInBak);
    ADD_FAILURE() << "a missing folder was listed";
  } catch (const platform::Exception& e) {
    EXPECT_EQ(dir / "none", e.path());
    EXPECT_EQ("No such file or directory", e.reason());
  }
  try {
    file_system.Match(dir / "a.ini/*", NameEndsInBak);
    ADD_FAILURE() << "a file was listed";
  } catch (const platform::Exception& e) {
    EXPECT_EQ(dir / "a.ini", e.path());
    EXPECT_EQ("Not a directory", e.reason());
  }
}

// As root, a folder reached through another user's link to root's folder
// is not listed: the walk refuses it as it refuses it for a run.
TEST(MatchPattern, TheSafeWalkRefusesAForeignLinkAsRoot) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root";
  TempDir dir;
  ASSERT_EQ(0, chmod(dir.path().c_str(), 0755));
  std::filesystem::create_directory(dir / "secret");
  WriteBytes(dir / "secret/a.ini", "");
  std::filesystem::create_directory(dir / "user");
  ASSERT_EQ(0, chown((dir / "user").c_str(), 65534, 65534));
  std::filesystem::create_directory_symlink(dir / "secret", dir / "user/link");
  ASSERT_EQ(0, lchown((dir / "user/link").c_str(), 65534, 65534));
  PosixFileSystem file_system;
  try {
    Matched matched = file_system.Match(dir / "user/link/*.ini", NameEndsInBak);
    ADD_FAILURE() << "listed " << matched.paths.size();
  } catch (const platform::Exception& e) {
    EXPECT_EQ(dir / "user/link", e.path());
    EXPECT_EQ("ein Link auf dem Pfad geh\xC3\xB6rt einem anderen Benutzer",
              e.reason());
  }
}

}  // namespace
}  // namespace files
