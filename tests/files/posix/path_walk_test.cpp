#include "files/posix/path_walk.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace files {
namespace {

// Who besides an entry's owner may make, remove or rename names in its
// folder: the folder's group and everybody, by the mode's write bits (with
// an ACL, the group bits are its mask), and the folder's owner unless that
// is root or the entry's owner.
TEST(OthersMayWrite, FollowsTheWriteBitsAndTheFoldersOwner) {
  struct Case {
    const char* what;
    mode_t mode;
    uid_t folder_owner;
    uid_t entry_owner;
    bool expected;
  };
  static const Case kCases[] = {
      {"root's folder, root's entry", S_IFDIR | 0755, 0, 0, false},
      {"root's folder, a user's entry", S_IFDIR | 0755, 0, 1000, false},
      {"the user's own folder and entry", S_IFDIR | 0700, 1000, 1000, false},
      {"a user's folder, root's entry", S_IFDIR | 0755, 1000, 0, true},
      {"a user's folder, another user's entry", S_IFDIR | 0755, 1000, 1001,
       true},
      {"the group may write", S_IFDIR | 0775, 0, 0, true},
      {"everybody may write", S_IFDIR | 0757, 0, 0, true},
      {"shared and sticky, as /tmp", S_IFDIR | 01777, 0, 0, true},
      {"sticky alone", S_IFDIR | 01755, 0, 0, false},
      {"the group may write, the user's own folder", S_IFDIR | 0770, 1000,
       1000, true},
  };
  for (const Case& c : kCases) {
    struct stat folder = {};
    folder.st_mode = c.mode;
    folder.st_uid = c.folder_owner;
    EXPECT_EQ(c.expected, OthersMayWrite(folder, c.entry_owner)) << c.what;
  }
}

// The names a walk and a pattern go through: no empty one for a leading,
// trailing or repeated "/"; "." and ".." are names like any other.
TEST(PathNames, AreTheNamesBetweenTheSlashes) {
  struct Case {
    std::string path;
    std::vector<std::string> expected;
  };
  const Case kCases[] = {
      {"", {}},
      {"/", {}},
      {"//", {}},
      {"a", {"a"}},
      {"/etc/app.ini", {"etc", "app.ini"}},
      {"srv//conf.d/*.ini", {"srv", "conf.d", "*.ini"}},
      {"/a/b/", {"a", "b"}},
      {"/a/./../b", {"a", ".", "..", "b"}},
  };
  for (const Case& c : kCases)
    EXPECT_EQ(c.expected, PathNames(c.path)) << '"' << c.path << '"';
}

}  // namespace
}  // namespace files
