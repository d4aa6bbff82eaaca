// Another local user against a run by root: links planted before the run,
// and names on the path swapped while the run is held at one system call
// (strace delays it), the way a user who owns the target's folder could
// try to make root write a file of root's. Only the file the run locked and
// its backup beside the path may change; a root file keeps its bytes,
// owner and mode, and its folder gains nothing.

#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/reliability/files.h"
#include "tests/reliability/names.h"
#include "tests/reliability/report.h"

namespace reliability {
namespace {

constexpr uid_t kUser = 65534;
const char* const kForeignLink =
    "ein Link auf dem Pfad geh\xC3\xB6rt einem anderen Benutzer";
const char* const kLinkInSharedFolder =
    "ein Link auf dem Pfad liegt in einem Ordner, in dem auch ein anderer "
    "Benutzer Namen anlegen kann";
const char* const kNamesInSharedFolder =
    "die Datei hat mehrere Namen und liegt in einem Ordner, in dem auch ein "
    "anderer Benutzer Namen anlegen kann";
const std::string kOldBytes = "[Net]\r\nPort=1\r\n";
const std::string kSecret = "root's own\r\n";

void GiveToUser(const std::string& path) {
  ASSERT_EQ(0, lchown(path.c_str(), kUser, kUser)) << path;
}

// The stage every case starts from: in a folder of root's, a user's folder
// "home" with the user's target in it, and root's "vault" with a file only
// root may read, which the user would like root to overwrite.
struct Stage {
  TempDir dir;
  std::string home = dir / "home";
  std::string vault = dir / "vault";
  std::string target = home + "/my.ini";
  std::string secret = vault + "/secret.ini";
  std::string change_list = dir / "werte.ini";

  Stage() {
    EXPECT_EQ(0, chmod(dir.path().c_str(), 0755));
    std::filesystem::create_directory(home);
    std::filesystem::create_directory(vault);
    GiveToUser(home);
    WriteBytes(target, kOldBytes);
    GiveToUser(target);
    WriteBytes(secret, kSecret);
    EXPECT_EQ(0, chmod(secret.c_str(), 0600));
    WriteBytes(change_list, "[Net]\tPort\t2\r\n");
  }
};

TEST(PlantedLink, IsNotFollowedByRootToAnotherUsersFile) {
  if (geteuid() != 0) GTEST_SKIP() << "the rule is root's";
  struct Case {
    const char* what;
    std::function<void(Stage&)> plant;
    const char* target;      // under the stage's folder
    const char* out;         // "@" stands for the stage's folder
    const char* reason = kForeignLink;
  };
  const std::string refused =
      "Datei @/home/my.ini kann nicht ge\xC3\xB6" "ffnet werden\n";
  const std::vector<Case> cases = {
      {"a link in a user's folder to a root file",
       [](Stage& s) {
         std::filesystem::remove(s.target);
         ASSERT_EQ(0, symlink(s.secret.c_str(), s.target.c_str()));
         GiveToUser(s.target);
       },
       "home/my.ini", refused.c_str()},
      {"a relative link in a user's folder to a root file",
       [](Stage& s) {
         std::filesystem::remove(s.target);
         ASSERT_EQ(0, symlink("../vault/secret.ini", s.target.c_str()));
         GiveToUser(s.target);
       },
       "home/my.ini", refused.c_str()},
      {"root's own file in a user's folder (a hard link, say)",
       [](Stage& s) {
         std::filesystem::remove(s.target);
         ASSERT_EQ(0, link(s.secret.c_str(), s.target.c_str()));
       },
       "home/my.ini", refused.c_str()},
      {"a user's link to root's folder on the path",
       [](Stage& s) {
         ASSERT_EQ(0, symlink(s.vault.c_str(), (s.home + "/conf").c_str()));
         GiveToUser(s.home + "/conf");
       },
       "home/conf/secret.ini",
       "Datei @/home/conf/secret.ini kann nicht ge\xC3\xB6" "ffnet werden\n"},
      {"a user's link in a shared sticky folder (as /tmp) to a root file",
       [](Stage& s) {
         std::filesystem::create_directory(s.dir / "shared");
         ASSERT_EQ(0, chmod((s.dir / "shared").c_str(), 01777));
         ASSERT_EQ(0, symlink(s.secret.c_str(),
                              (s.dir / "shared/my.ini").c_str()));
         GiveToUser(s.dir / "shared/my.ini");
       },
       "shared/my.ini",
       "Datei @/shared/my.ini kann nicht ge\xC3\xB6" "ffnet werden\n",
       kLinkInSharedFolder},
      {"the change list: a link in a user's folder to a root file",
       [](Stage& s) {
         std::filesystem::remove(s.change_list);
         ASSERT_EQ(0, symlink(s.secret.c_str(),
                              (s.home + "/werte.ini").c_str()));
         GiveToUser(s.home + "/werte.ini");
       },
       "home/my.ini",
       "Zeilen in my.ini = 2\n"
       "Datei @/home/werte.ini kann nicht ge\xC3\xB6" "ffnet werden\n"},
  };
  for (const Case& c : cases) {
    Stage stage;
    c.plant(stage);
    std::string change_list = std::string(c.what).find("change list") !=
                                      std::string::npos
                                  ? stage.home + "/werte.ini"
                                  : stage.change_list;
    FileState secret = StateOf(stage.secret);
    std::vector<std::string> home_names = Others(stage.home, {});

    Finish finish =
        RunProgram({.arguments = {stage.dir / c.target, change_list}});

    std::string out = c.out;
    for (size_t at; (at = out.find('@')) != std::string::npos;)
      out.replace(at, 1, stage.dir.path());
    std::string refused_file = change_list == stage.change_list
                                   ? stage.dir / c.target
                                   : change_list;
    EXPECT_EQ(1, finish.exit_code) << c.what;
    EXPECT_EQ(out, finish.out) << c.what;
    EXPECT_EQ("zeilomat: " + refused_file + ": " + c.reason + "\n",
              finish.err)
        << c.what;
    EXPECT_EQ(secret, StateOf(stage.secret)) << c.what;
    EXPECT_EQ(std::vector<std::string>{}, Others(stage.vault, {"secret.ini"}))
        << c.what;
    EXPECT_EQ(home_names.size(), Others(stage.home, {}).size()) << c.what;
    bool kept = secret == StateOf(stage.secret);
    Record({std::string("Root run, planted beforehand: ") + c.what, 1,
            kept ? "refused with the open error; nothing read or written"
                 : "ROOT'S FILE CHANGED",
            kept ? 0 : kSecret.size()});
  }
}

TEST(PlantedLink, RootStillWorksOnAUsersOwnFileAndUsersFollowLinks) {
  if (geteuid() != 0) GTEST_SKIP() << "needs a second user";
  struct Case {
    const char* what;
    bool as_user;
    bool through_link;  // the target is the user's link to a shared file
  };
  static const Case kCases[] = {
      {"root, the user's own file in the user's folder", false, false},
      {"the user, through the user's link to a file the user may write",
       true, true},
  };
  for (const Case& c : kCases) {
    Stage stage;
    std::string written = stage.target;
    if (c.through_link) {
      std::filesystem::create_directory(stage.dir / "shared");
      ASSERT_EQ(0, chmod((stage.dir / "shared").c_str(), 0777));
      written = stage.dir / "shared/my.ini";
      WriteBytes(written, kOldBytes);
      ASSERT_EQ(0, chmod(written.c_str(), 0666));
      std::filesystem::remove(stage.target);
      ASSERT_EQ(0, symlink(written.c_str(), stage.target.c_str()));
      GiveToUser(stage.target);
    }

    Finish finish = RunProgram({.arguments = {stage.target, stage.change_list},
                                .as_nobody = c.as_user});

    EXPECT_EQ(0, finish.exit_code) << c.what << finish.out << finish.err;
    EXPECT_EQ("[Net]\r\n# Port=1\r\nPort=2\r\n", ReadBytes(written)) << c.what;
    struct stat status = {};
    ASSERT_EQ(0, stat(written.c_str(), &status));
    // Root gives the file back to its owner; the user cannot give it away.
    EXPECT_EQ(kUser, status.st_uid) << c.what;
  }
}

// The user's side of a race: waits until a name holding `marker` shows in
// `watched` (the run's backup, say: the run is then about to be held in the
// flush of its new file), does `swap` as the user, and tells by its exit
// code whether it got there.
class Attacker {
 public:
  Attacker(const std::string& watched, const std::string& marker,
           std::function<void()> swap) {
    pid_ = fork();
    if (pid_ != 0) return;
    if (setgid(kUser) != 0 || setuid(kUser) != 0) _exit(2);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
      for (const auto& entry : std::filesystem::directory_iterator(watched)) {
        if (entry.path().filename().string().find(marker) == std::string::npos)
          continue;
        swap();
        _exit(0);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    _exit(1);
  }
  // Whether the swap was done.
  bool Done() {
    int status = 0;
    waitpid(pid_, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  // Whether the swap was done; stops waiting for a chance now.
  bool Stop() {
    kill(pid_, SIGTERM);
    return Done();
  }

 private:
  pid_t pid_;
};

// strace holds the run for half a second at every flush, among them the
// flush of its new file, after it has read and locked the target and
// before anything takes its name.
const std::vector<std::string> kHoldAtFlush = {
    "/usr/bin/strace", "-f", "-o", "/dev/null", "-e", "trace=fsync",
    "-e", "inject=fsync:delay_enter=500000"};

// Every entry in `folder` that does not belong to `uid`.
std::vector<std::string> NotOwnedBy(const std::string& folder, uid_t uid) {
  std::vector<std::string> others;
  for (const std::string& name : Others(folder, {})) {
    struct stat status = {};
    if (lstat((folder + "/" + name).c_str(), &status) != 0 ||
        status.st_uid != uid)
      others.push_back(name);
  }
  return others;
}

TEST(SwappedDuringRun, RootWritesOnlyTheFileItLocked) {
  if (geteuid() != 0) GTEST_SKIP() << "the race is against root";
  if (access(kHoldAtFlush[0].c_str(), X_OK) != 0)
    GTEST_SKIP() << "strace is not installed";
  struct Case {
    const char* what;
    bool folder;  // swap the folder on the path, not the target's name
  };
  static const Case kCases[] = {
      {"the target's name replaced by a link to a root file", false},
      {"a folder on the path replaced by a link to root's folder", true},
  };
  for (const Case& c : kCases) {
    Stage stage;
    std::string conf = stage.home + "/conf";
    std::string target = stage.target;
    std::string moved;  // where the user puts the locked file's folder
    std::string watched = stage.home;
    if (c.folder) {
      // The prize is a root file of the same name in root's folder.
      std::filesystem::create_directory(conf);
      GiveToUser(conf);
      target = conf + "/secret.ini";
      WriteBytes(target, kOldBytes);
      GiveToUser(target);
      watched = conf;
    }
    FileState secret = StateOf(stage.secret);
    Attacker attacker(watched, testing_support::TodayStamp(), [&] {
      if (c.folder) {
        rename(conf.c_str(), (stage.home + "/moved").c_str());
        symlink(stage.vault.c_str(), conf.c_str());
      } else {
        rename(target.c_str(), (stage.home + "/moved.ini").c_str());
        symlink(stage.secret.c_str(), target.c_str());
      }
    });

    Finish finish = RunProgram({.arguments = {target, stage.change_list},
                                .wrapper = kHoldAtFlush});

    ASSERT_TRUE(attacker.Done()) << c.what << ": the swap did not happen";
    EXPECT_EQ(1, finish.exit_code) << c.what << finish.out;
    EXPECT_EQ("zeilomat: " + target +
                  ": ein Link auf dem Pfad geh\xC3\xB6rt einem anderen "
                  "Benutzer\nDatei " + target + " kann nicht erstellt werden.\n",
              finish.err)
        << c.what;
    EXPECT_EQ(secret, StateOf(stage.secret)) << c.what;
    EXPECT_EQ(std::vector<std::string>{}, Others(stage.vault, {"secret.ini"}))
        << c.what;
    // The file the run locked is where the user moved it, untouched, with
    // neither a backup nor a temporary file beside it.
    std::string locked_folder = c.folder ? stage.home + "/moved" : stage.home;
    std::string locked = c.folder ? locked_folder + "/secret.ini"
                                  : stage.home + "/moved.ini";
    EXPECT_EQ(kOldBytes, ReadBytes(locked)) << c.what;
    std::vector<std::string> expected =
        c.folder ? std::vector<std::string>{"secret.ini"}
                 : std::vector<std::string>{"moved.ini", "my.ini"};
    EXPECT_EQ(std::vector<std::string>{}, Others(locked_folder, expected))
        << c.what;
    bool kept = secret == StateOf(stage.secret);
    Record({std::string("Root run held at its flush, the user swaps ") +
                c.what,
            1,
            kept ? "the run fails with the create error; root's file and "
                   "folder untouched, the locked file keeps its bytes"
                 : "ROOT'S FILE CHANGED",
            kept ? 0 : kSecret.size(), finish.seconds, finish.max_rss_kb});
  }
}

}  // namespace
}  // namespace reliability

namespace reliability {
namespace {

// A user who owns the target's folder takes the run's new file while the run
// is held just after the file got its name (or, where it has a name from
// the start, at its flush): renames it into a shared sticky folder of the
// same file system and moves the target aside. What the user gets hold of
// is the user's own, never a file of root's that the user cannot remove.
TEST(SwappedDuringRun, TheNewFileIsNeverRootsToTake) {
  if (geteuid() != 0) GTEST_SKIP() << "the race is against root";
  if (access(kHoldAtFlush[0].c_str(), X_OK) != 0)
    GTEST_SKIP() << "strace is not installed";
  Stage stage;
  std::string shared = stage.dir / "shared";
  std::filesystem::create_directory(shared);
  ASSERT_EQ(0, chmod(shared.c_str(), 01777));
  Attacker attacker(stage.home, ".zeilomat-", [&] {
    for (const auto& entry : std::filesystem::directory_iterator(stage.home)) {
      std::string name = entry.path().filename().string();
      if (name.find(".zeilomat-") != std::string::npos)
        rename(entry.path().c_str(), (shared + "/" + name).c_str());
    }
    rename(stage.target.c_str(), (stage.home + "/moved.ini").c_str());
  });

  Finish finish = RunProgram(
      {.arguments = {stage.target, stage.change_list},
       .wrapper = {"/usr/bin/strace", "-f", "-o", "/dev/null", "-e",
                   "trace=fsync,linkat", "-e",
                   "inject=fsync,linkat:delay_exit=500000"}});
  bool swapped = attacker.Stop();

  ASSERT_TRUE(swapped) << "the new file never showed";
  EXPECT_EQ(1, finish.exit_code) << finish.out << finish.err;
  EXPECT_EQ(1u, Others(shared, {}).size());
  EXPECT_EQ(std::vector<std::string>{}, NotOwnedBy(shared, kUser));
  EXPECT_EQ(std::vector<std::string>{}, NotOwnedBy(stage.home, kUser));
  bool kept = NotOwnedBy(shared, kUser).empty() &&
              NotOwnedBy(stage.home, kUser).empty();
  Record({"Root run held once its new file has a name, the user takes the "
          "file into a sticky folder",
          1,
          kept ? "the run fails; the file the user holds is the user's own"
               : "a FILE OF ROOT'S left in the user's hands",
          0, finish.seconds, finish.max_rss_kb});
}

// The moment between the last check and the rename: the user puts a file of
// their own under the target's name while the run is held at the rename.
// The run gives the name back and fails; the user's file keeps its name and
// bytes, and the locked file its bytes. Where the file system cannot
// exchange two names (the stand-in of fallbacks_preload.cpp), the name is
// checked and then replaced: the moment between the two stays, and the
// user's own file under the name gives way to the run's new file, which is
// the user's as the target was; the locked file keeps its bytes, and so
// does the backup.
TEST(SwappedDuringRun, AtTheRenameTheNameGoesBack) {
  if (geteuid() != 0) GTEST_SKIP() << "the race is against root";
  if (access(kHoldAtFlush[0].c_str(), X_OK) != 0)
    GTEST_SKIP() << "strace is not installed";
  Stage stage;
  const std::string planted = "the user's own\r\n";
  Attacker attacker(stage.home, ".zeilomat-", [&] {
    // The temporary name shows first; give the run time to reach the rename.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    rename(stage.target.c_str(), (stage.home + "/moved.ini").c_str());
    WriteBytes(stage.home + "/planted.ini", planted);
    rename((stage.home + "/planted.ini").c_str(), stage.target.c_str());
  });

  Finish finish = RunProgram(
      {.arguments = {stage.target, stage.change_list},
       .wrapper = {"/usr/bin/strace", "-f", "-o", "/dev/null", "-e",
                   "trace=rename,renameat,renameat2", "-e",
                   "inject=rename,renameat,renameat2:delay_enter=1000000"}});

  ASSERT_TRUE(attacker.Done()) << "the swap did not happen";
  if (getenv("ZEILOMAT_FALLBACKS_PRELOADED") != nullptr) {
    std::string backup = "my" + testing_support::TodayStamp() + ".ini";
    EXPECT_EQ(0, finish.exit_code) << finish.out << finish.err;
    EXPECT_EQ("[Net]\r\n# Port=1\r\nPort=2\r\n", ReadBytes(stage.target));
    EXPECT_EQ(kUser, StateOf(stage.target).uid);
    EXPECT_EQ(kOldBytes, ReadBytes(stage.home + "/moved.ini"));
    EXPECT_EQ(kOldBytes, ReadBytes(stage.home + "/" + backup));
    EXPECT_EQ(std::vector<std::string>{},
              Others(stage.home, {"my.ini", "moved.ini", backup}));
    bool kept = ReadBytes(stage.home + "/moved.ini") == kOldBytes &&
                StateOf(stage.target).uid == kUser;
    Record({"Without name exchange: root run held at its rename, the user "
            "puts a file of their own under the name",
            1,
            kept ? "the check before the rename cannot see it: the user's "
                   "file gives way to the run's new file, the user's own; "
                   "the old bytes are kept"
                 : "NOT AS PROMISED",
            0, finish.seconds, finish.max_rss_kb});
    return;
  }
  EXPECT_EQ(1, finish.exit_code) << finish.out << finish.err;
  EXPECT_NE(std::string::npos,
            finish.err.find("Datei " + stage.target +
                            " kann nicht erstellt werden"))
      << finish.err;
  EXPECT_EQ(planted, ReadBytes(stage.target));
  EXPECT_EQ(kOldBytes, ReadBytes(stage.home + "/moved.ini"));
  EXPECT_EQ(std::vector<std::string>{},
            Others(stage.home, {"my.ini", "moved.ini"}));
  bool kept = ReadBytes(stage.target) == planted;
  Record({"Root run held at its rename, the user puts a file of their own "
          "under the name",
          1,
          kept ? "the name goes back to the user's file; the run fails with "
                 "the create error and leaves nothing behind"
               : "THE USER'S FILE WAS REPLACED",
          0, finish.seconds, finish.max_rss_kb});
}

// A service account with the capabilities that pass over permissions walks
// as safely as root: the planted link to root's file is refused.
TEST(PlantedLink, IsNotFollowedByAPrivilegedServiceAccount) {
  if (geteuid() != 0) GTEST_SKIP() << "capabilities are given by root";
  if (access("/usr/bin/setpriv", X_OK) != 0)
    GTEST_SKIP() << "setpriv is not installed";
  static const char* const kCapabilities[] = {
      "+dac_override,+dac_read_search,+fowner,+chown",
      "+dac_override",
      "+dac_read_search",
      "+fowner",
      "+chown",
  };
  for (const char* capabilities : kCapabilities) {
    Stage stage;
    std::filesystem::remove(stage.target);
    ASSERT_EQ(0, symlink(stage.secret.c_str(), stage.target.c_str()));
    GiveToUser(stage.target);
    FileState secret = StateOf(stage.secret);

    Finish finish = RunProgram(
        {.arguments = {stage.target, stage.change_list},
         .wrapper = {"/usr/bin/setpriv", "--reuid=4242", "--regid=4242",
                     "--clear-groups",
                     std::string("--inh-caps=") + capabilities,
                     std::string("--ambient-caps=") + capabilities}});

    EXPECT_EQ(1, finish.exit_code) << capabilities << finish.err;
    EXPECT_EQ("Datei " + stage.target + " kann nicht ge\xC3\xB6" "ffnet werden\n",
              finish.out)
        << capabilities;
    EXPECT_EQ(secret, StateOf(stage.secret)) << capabilities;
    EXPECT_EQ(std::vector<std::string>{}, Others(stage.vault, {"secret.ini"}))
        << capabilities;
    bool kept = secret == StateOf(stage.secret);
    Record({std::string("Service account with capabilities ") + capabilities +
                ", a user's planted link to root's file",
            1,
            kept ? "refused with the open error; nothing read or written"
                 : "ROOT'S FILE CHANGED",
            kept ? 0 : kSecret.size(), finish.seconds, finish.max_rss_kb});
  }
}

// Who runs a case: root, or a service account (uid 4242) with one of the
// capabilities that pass over permissions. Only root here may set or read
// attributes of the "trusted." namespace (that takes CAP_SYS_ADMIN), which
// is what marks a backup as a run's own.
struct Runner {
  std::string what;
  std::vector<std::string> wrapper;
  uid_t uid = 0;
};

std::vector<Runner> Runners() {
  std::vector<Runner> runners = {{"root", {}, 0}};
  if (access("/usr/bin/setpriv", X_OK) != 0) {
    ADD_FAILURE() << "setpriv is not installed";
    return runners;
  }
  for (std::string capability :
       {"+dac_override", "+dac_read_search", "+fowner", "+chown"}) {
    runners.push_back({"a service account with " + capability,
                       {"/usr/bin/setpriv", "--reuid=4242", "--regid=4242",
                        "--clear-groups", "--inh-caps=" + capability,
                        "--ambient-caps=" + capability},
                       4242});
  }
  return runners;
}

// Whether this process may set "trusted." attributes on a file in `folder`.
bool MayMark(const std::string& folder) {
  std::string probe = folder + "/probe";
  WriteBytes(probe, "");
  bool may = setxattr(probe.c_str(), "trusted.zeilomat.probe", "1", 1, 0) == 0;
  unlink(probe.c_str());
  return may;
}

// Does `act` as the user, in a child; whether it succeeded.
bool AsUser(const std::function<bool()>& act) {
  pid_t child = fork();
  if (child == 0) {
    if (setgid(kUser) != 0 || setuid(kUser) != 0) _exit(2);
    _exit(act() ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A shared sticky folder of root's (as /tmp). Root once made a link in the
// user's folder to a file only root may read, which is refused there; the
// user moves it into the shared folder. Or root's file has a second name
// there. Who owns a name in such a folder does not tell who put it there:
// nothing is followed or taken, by root or by any runner with a
// capability, in a run or in test mode.
TEST(PlantedInSharedFolder, RootsOwnLinkOrASecondNameIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "the rule is root's";
  struct Case {
    const char* what;
    bool hard_link;  // else root's link, moved in by the user
    bool test_mode;
    const char* reason;
  };
  static const Case kCases[] = {
      {"root's link moved in by the user, a run", false, false,
       kLinkInSharedFolder},
      {"root's link moved in by the user, test mode", false, true,
       kLinkInSharedFolder},
      {"a second name (hard link) of a root file", true, false,
       kNamesInSharedFolder},
  };
  const std::vector<Runner> runners = Runners();
  for (const Case& c : kCases) {
    Row row;
    row.what = std::string("Planted in a shared sticky folder, for root and "
                           "each capability: ") + c.what;
    row.trials = static_cast<int>(runners.size());
    bool all_kept = true;
    for (const Runner& runner : runners) {
      std::string what = runner.what + ", " + c.what;
      Stage stage;
      std::string shared = stage.dir / "shared";
      std::string target = shared + "/my.ini";
      std::filesystem::create_directory(shared);
      ASSERT_EQ(0, chmod(shared.c_str(), 01777));
      FileState secret = StateOf(stage.secret);
      if (c.hard_link) {
        ASSERT_EQ(0, link(stage.secret.c_str(), target.c_str()));
      } else {
        std::string made = stage.home + "/root.ini";
        ASSERT_EQ(0, symlink(stage.secret.c_str(), made.c_str()));
        ASSERT_TRUE(
            AsUser([&] { return rename(made.c_str(), target.c_str()) == 0; }))
            << what;
      }
      struct stat planted = {};
      ASSERT_EQ(0, lstat(target.c_str(), &planted));
      std::vector<std::string> arguments = {target, stage.change_list};
      if (c.test_mode) arguments.push_back("-t");

      Finish finish =
          RunProgram({.arguments = arguments, .wrapper = runner.wrapper});

      EXPECT_EQ(1, finish.exit_code) << what;
      EXPECT_EQ(std::string(c.test_mode
                                ? "Test-Modus: es werden keine \xC3\x84"
                                  "nderungen geschrieben !\n\n"
                                : "") +
                    "Datei " + target +
                    " kann nicht ge\xC3\xB6" "ffnet werden\n",
                finish.out)
          << what;
      EXPECT_EQ("zeilomat: " + target + ": " + c.reason + "\n", finish.err)
          << what;
      // Root's file keeps bytes, owner and mode; the planted name is as it
      // was; no folder gained a name.
      EXPECT_EQ(secret, StateOf(stage.secret)) << what;
      struct stat after = {};
      ASSERT_EQ(0, lstat(target.c_str(), &after)) << what;
      EXPECT_EQ(planted.st_ino, after.st_ino) << what;
      EXPECT_EQ(std::vector<std::string>{}, Others(shared, {"my.ini"})) << what;
      EXPECT_EQ(std::vector<std::string>{}, Others(stage.vault, {"secret.ini"}))
          << what;
      EXPECT_EQ(std::vector<std::string>{}, Others(stage.home, {"my.ini"}))
          << what;
      all_kept = all_kept && secret == StateOf(stage.secret) &&
                 finish.exit_code == 1;
      row.seconds = std::max(row.seconds, finish.seconds);
      row.max_rss_kb = std::max(row.max_rss_kb, finish.max_rss_kb);
    }
    row.outcome = all_kept
                      ? "refused with the open error; nothing read or written"
                      : "ROOT'S FILE READ OR CHANGED";
    row.bytes_lost = all_kept ? 0 : kSecret.size();
    Record(row);
  }
}

// Today's backup name in a shared sticky folder. Only a backup that a run
// marked as made under that very name counts as an earlier one; whatever
// else stands there (root's own file moved in included) keeps its name and
// bytes, and the old bytes go to the first free numbered name. Two honest
// runs on one day: the first backup stays and the second run writes (a
// runner that cannot mark keeps the first run's result as well).
TEST(PlantedBackupName, InASharedFolderOnlyARunsOwnBackupCounts) {
  if (geteuid() != 0) GTEST_SKIP() << "the plant is against root";
  const std::string stamp = testing_support::TodayStamp();
  const std::string kNewBytes = "[Net]\r\n# Port=1\r\nPort=2\r\n";
  struct Case {
    const char* what;
    // Plants under `backup` as the user; null: a first run makes it.
    std::function<void(const std::string& backup)> plant;
    int taken = 1;  // names taken: the backup's and the numbered ones after
  };
  auto user_file = [](const std::string& backup) {
    WriteBytes(backup, "planted\r\n");
    GiveToUser(backup);
  };
  const std::vector<Case> cases = {
      {"an earlier backup a run made today", nullptr},
      {"root's own file, moved in under the name",
       [](const std::string& backup) {
         WriteBytes(backup, kSecret);
         ASSERT_EQ(0, chmod(backup.c_str(), 0600));
       }},
      {"a regular file of the user", user_file},
      {"a dangling link",
       [](const std::string& backup) {
         ASSERT_EQ(0, symlink("nowhere", backup.c_str()));
         GiveToUser(backup);
       }},
      {"a link to the target",
       [](const std::string& backup) {
         ASSERT_EQ(0, symlink("my.ini", backup.c_str()));
         GiveToUser(backup);
       }},
      {"a folder",
       [](const std::string& backup) {
         ASSERT_EQ(0, mkdir(backup.c_str(), 0755));
         GiveToUser(backup);
       }},
      {"a FIFO",
       [](const std::string& backup) {
         ASSERT_EQ(0, mkfifo(backup.c_str(), 0644));
         GiveToUser(backup);
       }},
      {"the name and the first numbered one, files of the user", user_file,
       2},
      {"the name and all 99 numbered ones, files of the user", user_file,
       100},
  };
  const std::vector<Runner> runners = Runners();
  for (const Case& c : cases) {
    Row row;
    row.what = std::string("Today's backup name in a shared sticky folder, "
                           "for root and each capability: ") + c.what;
    row.trials = static_cast<int>(runners.size());
    bool all_promised = true;
    for (const Runner& runner : runners) {
      std::string what = runner.what + ", " + c.what;
      TempDir dir;
      ASSERT_EQ(0, chmod(dir.path().c_str(), 01777));
      bool may_mark = runner.uid == 0 && MayMark(dir.path());
      std::string target = dir / "my.ini";
      std::string change_list = dir / "werte.ini";
      auto numbered = [&](int number) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "_%02d", number);
        return dir / ("my" + stamp + (number == 0 ? "" : suffix) + ".ini");
      };
      std::string backup = numbered(0);
      WriteBytes(target, kOldBytes);
      ASSERT_EQ(0, chmod(target.c_str(), 0644));
      ASSERT_EQ(0, chown(target.c_str(), runner.uid, runner.uid));
      WriteBytes(change_list, "[Net]\tPort\t2\r\n");
      ASSERT_EQ(0, chmod(change_list.c_str(), 0644));
      std::vector<std::string> names = {"my.ini", "werte.ini"};
      for (int number = 0; number < c.taken; ++number) {
        names.push_back(numbered(number).substr(dir.path().size() + 1));
        if (c.plant) c.plant(numbered(number));
      }
      std::string old_bytes = kOldBytes;
      std::string new_bytes = kNewBytes;
      if (!c.plant) {
        Finish first = RunProgram(
            {.arguments = {target, change_list}, .wrapper = runner.wrapper});
        ASSERT_EQ(0, first.exit_code) << what << first.err;
        WriteBytes(change_list, "[Net]\tPort\t3\r\n");
        old_bytes = kNewBytes;
        new_bytes = "[Net]\r\n# Port=1\r\n# Port=2\r\nPort=3\r\n";
      }
      struct stat planted = {};
      ASSERT_EQ(0, lstat(backup.c_str(), &planted)) << what;
      std::string planted_bytes =
          S_ISREG(planted.st_mode) ? ReadBytes(backup) : "";

      Finish finish = RunProgram(
          {.arguments = {target, change_list}, .wrapper = runner.wrapper});

      // What stood under the name stays as it was.
      struct stat after = {};
      ASSERT_EQ(0, lstat(backup.c_str(), &after)) << what;
      EXPECT_EQ(planted.st_ino, after.st_ino) << what;
      EXPECT_EQ(planted.st_mode, after.st_mode) << what;
      if (S_ISREG(planted.st_mode)) {
        EXPECT_EQ(planted_bytes, ReadBytes(backup)) << what;
      }
      // The first run's backup holds the bytes from before the first run.
      if (!c.plant) {
        EXPECT_EQ(kOldBytes, planted_bytes) << what;
      }
      bool proven = !c.plant && may_mark;
      bool refused = c.taken == 100;
      std::string kept_as = numbered(c.taken);
      if (!proven && !refused)
        names.push_back(kept_as.substr(dir.path().size() + 1));
      EXPECT_EQ(std::vector<std::string>{}, Others(dir.path(), names)) << what;
      bool as_promised;
      if (refused) {
        EXPECT_EQ(1, finish.exit_code) << what;
        EXPECT_EQ("zeilomat: " + backup +
                      ": der Name der Sicherung ist durch etwas belegt, das "
                      "keine Sicherung ist\nDatei " + backup +
                      " kann nicht erstellt werden.\n",
                  finish.err)
            << what;
        EXPECT_EQ(kOldBytes, ReadBytes(target)) << what;
        as_promised = finish.exit_code == 1 && ReadBytes(target) == kOldBytes;
      } else {
        EXPECT_EQ(0, finish.exit_code) << what << finish.err;
        EXPECT_EQ("", finish.err) << what;
        EXPECT_EQ(new_bytes, ReadBytes(target)) << what;
        as_promised = finish.exit_code == 0 && ReadBytes(target) == new_bytes;
        if (!proven) {
          // The old bytes, as the target's owner had them.
          struct stat copy = {};
          ASSERT_EQ(0, lstat(kept_as.c_str(), &copy)) << what;
          EXPECT_EQ(old_bytes, ReadBytes(kept_as)) << what;
          EXPECT_EQ(runner.uid, copy.st_uid) << what;
          EXPECT_EQ(S_IFREG | 0644, copy.st_mode) << what;
          as_promised = as_promised && ReadBytes(kept_as) == old_bytes;
        }
      }
      all_promised = all_promised && as_promised;
      if (!as_promised) row.bytes_lost += old_bytes.size();
      row.seconds = std::max(row.seconds, finish.seconds);
      row.max_rss_kb = std::max(row.max_rss_kb, finish.max_rss_kb);
    }
    row.outcome =
        !all_promised ? "NOT AS PROMISED"
        : c.taken == 100
            ? "the run stops naming the backup; nothing written"
        : !c.plant
            ? "root: kept as the earlier backup (marked); a capability "
              "without the mark: the first run's result kept under the "
              "next numbered name; the target written"
            : "left alone; the old bytes kept under the next numbered name, "
              "the target written";
    Record(row);
  }
}

// In a folder only the target's owner may write (the user's own), what
// stands under the name was put there by the owner or root: a regular file
// of theirs counts as an earlier backup, anything else stops the run.
TEST(PlantedBackupName, InTheOwnersFolderStopsTheRunUnlessARegularFile) {
  if (geteuid() != 0) GTEST_SKIP() << "the plant is against root";
  struct Case {
    const char* what;
    std::function<void(const std::string& backup)> plant;
    bool kept_as_backup;
  };
  const std::vector<Case> cases = {
      {"a link to the target",
       [](const std::string& backup) {
         ASSERT_EQ(0, symlink("my.ini", backup.c_str()));
       },
       false},
      {"a FIFO",
       [](const std::string& backup) {
         ASSERT_EQ(0, mkfifo(backup.c_str(), 0644));
       },
       false},
      {"a regular file of the user",
       [](const std::string& backup) { WriteBytes(backup, "earlier\r\n"); },
       true},
  };
  for (const Case& c : cases) {
    Stage stage;
    std::string backup =
        stage.home + "/my" + testing_support::TodayStamp() + ".ini";
    c.plant(backup);
    GiveToUser(backup);
    struct stat planted = {};
    ASSERT_EQ(0, lstat(backup.c_str(), &planted));

    Finish finish =
        RunProgram({.arguments = {stage.target, stage.change_list}});

    struct stat after = {};
    ASSERT_EQ(0, lstat(backup.c_str(), &after)) << c.what;
    EXPECT_EQ(planted.st_ino, after.st_ino) << c.what;
    EXPECT_EQ(std::vector<std::string>{},
              Others(stage.home,
                     {"my.ini", "my" + testing_support::TodayStamp() + ".ini"}))
        << c.what;
    bool as_promised;
    if (c.kept_as_backup) {
      EXPECT_EQ(0, finish.exit_code) << c.what << finish.err;
      EXPECT_EQ("[Net]\r\n# Port=1\r\nPort=2\r\n", ReadBytes(stage.target));
      EXPECT_EQ("earlier\r\n", ReadBytes(backup)) << c.what;
      as_promised = finish.exit_code == 0 && ReadBytes(backup) == "earlier\r\n";
    } else {
      EXPECT_EQ(1, finish.exit_code) << c.what;
      EXPECT_EQ("zeilomat: " + backup +
                    ": der Name der Sicherung ist durch etwas belegt, das "
                    "keine Sicherung ist\nDatei " + backup +
                    " kann nicht erstellt werden.\n",
                finish.err)
          << c.what;
      EXPECT_EQ(kOldBytes, ReadBytes(stage.target)) << c.what;
      as_promised =
          finish.exit_code == 1 && ReadBytes(stage.target) == kOldBytes;
    }
    Record({std::string("Root run, today's backup name planted in the "
                        "owner's folder: ") +
                c.what,
            1,
            !as_promised ? "NOT AS PROMISED"
            : c.kept_as_backup
                ? "kept as the earlier backup; the target is written"
                : "the run stops with the create error; nothing written",
            as_promised ? 0 : kOldBytes.size(), finish.seconds,
            finish.max_rss_kb});
  }
}

}  // namespace
}  // namespace reliability
