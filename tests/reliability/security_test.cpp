// What a rewrite may not give away: the new target keeps the old one's
// owner, group and permission bits (as far as the process may set them)
// and never becomes readable by more people; and the program opens no
// path that it finds inside a file.

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/reliability/files.h"
#include "tests/reliability/names.h"
#include "tests/reliability/report.h"
#include "tests/support/child_process.h"

namespace reliability {
namespace {

// The file's access ACL as the kernel keeps it, or "" when it has none
// beyond its mode bits.
std::string AclOf(const std::string& path) {
  char acl[4096];
  ssize_t size = getxattr(path.c_str(), "system.posix_acl_access", acl,
                          sizeof acl);
  if (size < 0) {
    EXPECT_EQ(ENODATA, errno) << path;
    return {};
  }
  return std::string(acl, static_cast<size_t>(size));
}

void SetAcl(const std::string& options, const std::string& path) {
  ASSERT_EQ(0, std::system(("setfacl " + options + " " + path).c_str()))
      << options << " " << path;
}

// Whether the user nobody may open `path` for reading.
bool NobodyReads(const std::string& path) {
  return testing_support::RunInChild({.as_nobody = true}, [&] {
           int fd = open(path.c_str(), O_RDONLY);
           if (fd >= 0) close(fd);
           return std::string(fd >= 0 ? "read" : "refused");
         }) == "read";
}

bool AclToolsInstalled() { return access("/usr/bin/setfacl", X_OK) == 0; }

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

// A folder's default ACL has no say: the new file, and a backup that is a
// copy, carry exactly the old file's access ACL, or none when it had none.
TEST(Rewrite, KeepsTheAccessAclWhateverTheFolderSays) {
  if (geteuid() != 0) GTEST_SKIP() << "the files are root's";
  if (!AclToolsInstalled()) GTEST_SKIP() << "setfacl is not installed";
  struct Case {
    const char* what;
    const char* folder_default;  // setfacl options for the folder's default
    const char* file_acl;        // for the file, or "" for none
    bool second_name;            // the file has another name: a copied backup
    bool nobody_reads;           // what the old file let nobody do
  };
  static const Case kCases[] = {
      {"no ACL, the folder's default grants a user", "-d -m u:65534:r", "",
       false, false},
      {"no ACL, two names, the folder's default grants a user",
       "-d -m u:65534:r", "", true, false},
      {"an ACL of its own, the folder's default grants another",
       "-d -m u:65533:rw", "-m u:65534:r", true, true},
  };
  for (const Case& c : kCases) {
    TempDir dir;
    ASSERT_EQ(0, chmod(dir.path().c_str(), 0755));
    std::string target = dir / "my.ini";
    std::string backup = dir / ("my" + testing_support::TodayStamp() + ".ini");
    WriteBytes(target, "[Net]\r\nPort=1\r\n");
    WriteBytes(dir / "werte.ini", "[Net]\tPort\t2\r\n");
    ASSERT_EQ(0, chmod(target.c_str(), 0640));
    if (*c.file_acl != '\0') SetAcl(c.file_acl, target);
    if (c.second_name) {
      ASSERT_EQ(0, link(target.c_str(), (dir / "other").c_str()));
    }
    SetAcl(c.folder_default, dir.path());
    std::string acl = AclOf(target);
    mode_t mode = ModeOf(target);

    Finish finish = RunProgram({{target, dir / "werte.ini"}});

    EXPECT_EQ(0, finish.exit_code) << c.what << finish.err;
    EXPECT_EQ("[Net]\r\n# Port=1\r\nPort=2\r\n", ReadBytes(target)) << c.what;
    EXPECT_EQ(acl, AclOf(target)) << c.what;
    EXPECT_EQ(mode, ModeOf(target)) << c.what;
    EXPECT_EQ(c.nobody_reads, NobodyReads(target)) << c.what;
    EXPECT_EQ(acl, AclOf(backup)) << c.what;
    EXPECT_EQ(c.nobody_reads, NobodyReads(backup)) << c.what;
    bool same = acl == AclOf(target) && acl == AclOf(backup) &&
                c.nobody_reads == NobodyReads(target);
    Record({std::string("Access ACL under a folder's default ACL: ") + c.what,
            1,
            same ? "the new file and the backup carry the old ACL exactly"
                 : "THE ACL CHANGED",
            0, finish.seconds, finish.max_rss_kb});
  }
}

// A target given through a link into a private folder: the backup beside
// the link is a copy that only its owner may read, never a second name of
// the old file in a folder others may look into.
TEST(Backup, BesideALinkIsAPrivateCopy) {
  if (geteuid() != 0) GTEST_SKIP() << "the files are root's";
  if (!AclToolsInstalled()) GTEST_SKIP() << "setfacl is not installed";
  static const char* const kFileAcls[] = {"", "-m u:65534:r"};
  for (const char* file_acl : kFileAcls) {
    TempDir dir;
    ASSERT_EQ(0, chmod(dir.path().c_str(), 0755));
    std::filesystem::create_directory(dir / "etc");
    std::filesystem::create_directory(dir / "private");
    ASSERT_EQ(0, chmod((dir / "etc").c_str(), 0755));
    ASSERT_EQ(0, chmod((dir / "private").c_str(), 0700));
    std::string file = dir / "private/app.ini";
    const std::string old_bytes = "[Net]\r\nPassword=1\r\n";
    WriteBytes(file, old_bytes);
    ASSERT_EQ(0, chmod(file.c_str(), 0644));
    if (*file_acl != '\0') SetAcl(file_acl, file);
    ASSERT_EQ(0, symlink("../private/app.ini", (dir / "etc/app.ini").c_str()));
    WriteBytes(dir / "werte.ini", "[Net]\tPassword\t2\r\n");
    struct stat old = {};
    ASSERT_EQ(0, stat(file.c_str(), &old));

    Finish finish = RunProgram({{dir / "etc/app.ini", dir / "werte.ini"}});

    std::string backup =
        dir / ("etc/app" + testing_support::TodayStamp() + ".ini");
    EXPECT_EQ(0, finish.exit_code) << file_acl << finish.err;
    EXPECT_EQ("[Net]\r\n# Password=1\r\nPassword=2\r\n", ReadBytes(file));
    struct stat kept = {};
    ASSERT_EQ(0, lstat(backup.c_str(), &kept)) << file_acl;
    EXPECT_TRUE(S_ISREG(kept.st_mode)) << file_acl;
    EXPECT_NE(old.st_ino, kept.st_ino) << file_acl;
    EXPECT_EQ(1u, kept.st_nlink) << file_acl;
    EXPECT_EQ(0600u, kept.st_mode & 07777) << file_acl;
    EXPECT_EQ(old.st_uid, kept.st_uid) << file_acl;
    EXPECT_EQ("", AclOf(backup)) << file_acl;
    EXPECT_FALSE(NobodyReads(backup)) << file_acl;
    EXPECT_EQ(old_bytes, ReadBytes(backup)) << file_acl;
    bool private_copy = S_ISREG(kept.st_mode) && old.st_ino != kept.st_ino &&
                        (kept.st_mode & 077) == 0 && AclOf(backup).empty();
    Record({std::string("Backup beside a link into a private folder") +
                (*file_acl != '\0' ? ", the file with an ACL" : ""),
            1,
            private_copy ? "a copy only its owner may read (0600, no ACL)"
                         : "THE OLD BYTES BECAME READABLE BESIDE THE LINK",
            0, finish.seconds, finish.max_rss_kb});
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
