// A privileged run that cannot give its new file the old one's owner and
// group makes no file at all: a service account with the capabilities that
// pass over file permissions but not CAP_CHOWN, given to the process
// (setpriv) or set on a copy of the program (setcap), on root's and another
// user's files, and on backups that are copies. What the new file got
// decides, not what fchown answered.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/reliability/files.h"
#include "tests/reliability/names.h"
#include "tests/reliability/report.h"

namespace reliability {
namespace {

constexpr uid_t kAccount = 4242;
const std::string kOldBytes = "[Net]\r\nPort=1\r\n";
const std::string kNewBytes = "[Net]\r\n# Port=1\r\nPort=2\r\n";
const std::string kLog =
    "Zeilen in my.ini = 2\nZeilen in werte.ini = 1\n\nM: Port=2\n";

// The account, with `capabilities` (setpriv's form) in every set that
// passes them on to the program.
std::vector<std::string> AsAccount(const std::string& capabilities) {
  std::vector<std::string> wrapper = {"/usr/bin/setpriv", "--reuid=4242",
                                      "--regid=4242", "--clear-groups"};
  if (!capabilities.empty()) {
    wrapper.push_back("--inh-caps=" + capabilities);
    wrapper.push_back("--ambient-caps=" + capabilities);
  }
  return wrapper;
}

// A target in a folder of root's that only root may write, as /etc/app,
// with a change list everybody may read.
struct Stage {
  TempDir dir;
  std::string target = dir / "my.ini";
  std::string backup = dir / ("my" + TodayStamp() + ".ini");
  std::string change_list = dir / "werte.ini";
  std::vector<std::string> names = {"my.ini", "werte.ini"};

  // A second name makes the backup a copy.
  Stage(uid_t uid, gid_t gid, mode_t mode, bool second_name) {
    EXPECT_EQ(0, chmod(dir.path().c_str(), 0755));
    WriteBytes(target, kOldBytes);
    WriteBytes(change_list, "[Net]\tPort\t2\r\n");
    EXPECT_EQ(0, chmod(change_list.c_str(), 0644));
    EXPECT_EQ(0, chown(target.c_str(), uid, gid));
    EXPECT_EQ(0, chmod(target.c_str(), mode));
    if (second_name) {
      EXPECT_EQ(0, link(target.c_str(), (dir / "other").c_str()));
      names.push_back("other");
    }
  }
};

struct Target {
  const char* what;
  uid_t uid;
  gid_t gid;
  mode_t mode;
  bool second_name;
};

const Target kTargets[] = {
    {"root's file 0640 root:42", 0, 42, 0640, false},
    {"root's file 0640 root:42 with a second name (a copied backup)", 0, 42,
     0640, true},
    {"another user's file 0600", 65534, 65534, 0600, false},
    {"another user's file 0600 with a second name (a copied backup)", 65534,
     65534, 0600, true},
};

std::string OwnerNotKept(const Target& target) {
  return "die neue Datei kann nicht wie die alte Benutzer " +
         std::to_string(target.uid) + " und Gruppe " +
         std::to_string(target.gid) +
         " geh\xC3\xB6ren (Dateien weitergeben darf nur root oder ein "
         "Prozess mit CAP_CHOWN)";
}

// What a run that must not give the file away shows, and that it left the
// target and its folder as they were.
void ExpectRefused(const std::string& what, const Stage& stage,
                   const Target& target, const FileState& before,
                   const Finish& finish) {
  // The backup is made first: a copy fails there, a link is taken back.
  const std::string& made = target.second_name ? stage.backup : stage.target;
  EXPECT_EQ(1, finish.exit_code) << what << finish.err;
  EXPECT_EQ(kLog, finish.out) << what;
  EXPECT_EQ("zeilomat: " + made + ": " + OwnerNotKept(target) + "\nDatei " +
                made + " kann nicht erstellt werden.\n",
            finish.err)
      << what;
  EXPECT_EQ(before, StateOf(stage.target)) << what;
  EXPECT_EQ(std::vector<std::string>{}, Others(stage.dir.path(), stage.names))
      << what;
}

TEST(CapabilityRun, WithoutChownMakesNoFileAndLeavesEverything) {
  if (geteuid() != 0) GTEST_SKIP() << "capabilities are given by root";
  if (access("/usr/bin/setpriv", X_OK) != 0) {
    ADD_FAILURE() << "setpriv is not installed";
    return;
  }
  // Every set of the capabilities that pass over file permissions, without
  // CAP_CHOWN. Without CAP_DAC_OVERRIDE the account may not write the file
  // (nor read it, without CAP_DAC_READ_SEARCH) and stops earlier.
  static const char* const kCapabilities[] = {
      "+dac_override",
      "+dac_override,+fowner",
      "+dac_override,+dac_read_search",
      "+dac_override,+dac_read_search,+fowner",
      "+dac_read_search",
      "+dac_read_search,+fowner",
      "+fowner",
  };
  for (const Target& target : kTargets) {
    Row row;
    row.what = std::string(
                   "Service account with each set of capabilities "
                   "without CAP_CHOWN: ") +
               target.what;
    row.trials = 0;
    bool all_kept = true;
    for (std::string capabilities : kCapabilities) {
      std::string what = capabilities + ", " + target.what;
      Stage stage(target.uid, target.gid, target.mode, target.second_name);
      FileState before = StateOf(stage.target);

      Finish finish =
          RunProgram({.arguments = {stage.target, stage.change_list},
                      .wrapper = AsAccount(capabilities)});

      if (capabilities.find("dac_override") != std::string::npos) {
        ExpectRefused(what, stage, target, before, finish);
      } else if (capabilities.find("dac_read_search") != std::string::npos) {
        EXPECT_EQ(1, finish.exit_code) << what;
        EXPECT_EQ(kLog, finish.out) << what;
        EXPECT_EQ("zeilomat: " + stage.target + ": Permission denied\nDatei " +
                      stage.target + " kann nicht erstellt werden.\n",
                  finish.err)
            << what;
      } else {
        EXPECT_EQ(1, finish.exit_code) << what;
        EXPECT_EQ("Datei " + stage.target +
                      " kann nicht ge\xC3\xB6" "ffnet werden\n",
                  finish.out)
            << what;
        EXPECT_EQ("zeilomat: " + stage.target + ": Permission denied\n",
                  finish.err)
            << what;
      }
      EXPECT_EQ(before, StateOf(stage.target)) << what;
      EXPECT_EQ(std::vector<std::string>{},
                Others(stage.dir.path(), stage.names))
          << what;
      all_kept = all_kept && before == StateOf(stage.target) &&
                 Others(stage.dir.path(), stage.names).empty();
      ++row.trials;
      row.seconds = std::max(row.seconds, finish.seconds);
      row.max_rss_kb = std::max(row.max_rss_kb, finish.max_rss_kb);
    }
    row.outcome = all_kept ? "nothing made or changed: the create error "
                             "names the file that could not be given its "
                             "owner (the backup when it is a copy)"
                           : "THE FILE OR ITS FOLDER CHANGED";
    Record(row);
  }
}

// The same capabilities installed on the program file, as a service's
// package would (a group-only binary, cap_dac_override, cap_dac_read_search
// and cap_fowner+ep), run by the account without capabilities of its own.
TEST(CapabilityRun, FileCapabilitiesWithoutChownMakeNoFile) {
  if (geteuid() != 0) GTEST_SKIP() << "capabilities are given by root";
  if (access("/usr/bin/setpriv", X_OK) != 0 ||
      access("/usr/sbin/setcap", X_OK) != 0) {
    ADD_FAILURE() << "setpriv or setcap is not installed";
    return;
  }
  TempDir bin;
  ASSERT_EQ(0, chmod(bin.path().c_str(), 0755));
  std::string copy = bin / "zeilomat";
  std::filesystem::copy_file(testing_support::ProgramPath(), copy);
  ASSERT_EQ(0, chown(copy.c_str(), 0, kAccount));
  ASSERT_EQ(0, chmod(copy.c_str(), 0750));
  if (std::system(("/usr/sbin/setcap "
                   "cap_dac_override,cap_dac_read_search,cap_fowner+ep " +
                   copy)
                      .c_str()) != 0)
    GTEST_SKIP() << "this file system keeps no file capabilities";
  for (const Target& target : kTargets) {
    std::string what = std::string("setcap on the program: ") + target.what;
    Stage stage(target.uid, target.gid, target.mode, target.second_name);
    FileState before = StateOf(stage.target);

    Finish finish = RunProgram({.arguments = {stage.target, stage.change_list},
                                .wrapper = AsAccount(""),
                                .program = copy});

    ExpectRefused(what, stage, target, before, finish);
    bool kept = before == StateOf(stage.target) &&
                Others(stage.dir.path(), stage.names).empty();
    Record(
        {"Program file with cap_dac_override,cap_dac_read_search,"
         "cap_fowner+ep, run by a service account: " +
             std::string(target.what),
         1,
         kept ? "nothing made or changed: the create error"
              : "THE FILE OR ITS FOLDER CHANGED",
         0, finish.seconds, finish.max_rss_kb});
  }
}

// Where the new file can have the old one's owner and group, a privileged
// run writes as before: with CAP_CHOWN, on the account's own file, and
// where fchown fails but the file already has them (as on file systems
// that keep owners themselves). Where fchown answers success but the file
// did not get them, the run makes nothing.
TEST(CapabilityRun, WhatTheFileGotDecides) {
  if (geteuid() != 0) GTEST_SKIP() << "capabilities are given by root";
  if (access("/usr/bin/setpriv", X_OK) != 0 ||
      access("/usr/bin/strace", X_OK) != 0) {
    ADD_FAILURE() << "setpriv or strace is not installed";
    return;
  }
  auto fchown_answers = [](const std::string& answer) {
    return std::vector<std::string>{"/usr/bin/strace",
                                    "-f",
                                    "-o",
                                    "/dev/null",
                                    "-e",
                                    "trace=fchown,fchownat",
                                    "-e",
                                    "inject=fchown,fchownat:" + answer};
  };
  struct Case {
    const char* what;
    Target target;
    std::vector<std::string> wrapper;
    bool written;
  };
  const Case kCases[] = {
      {"a service account with CAP_CHOWN as well",
       {"root's file 0640 root:42", 0, 42, 0640, true},
       AsAccount("+dac_override,+fowner,+chown"),
       true},
      {"a service account without CAP_CHOWN, on its own file",
       {"the account's file 0640", kAccount, kAccount, 0640, true},
       AsAccount("+dac_override"),
       true},
      {"root, fchown fails with EPERM, the owner is root's already",
       {"root's file 0640", 0, 0, 0640, false},
       fchown_answers("error=EPERM"),
       true},
      {"root, fchown answers success and does nothing",
       {"another user's file 0600", 65534, 65534, 0600, false},
       fchown_answers("retval=0"),
       false},
  };
  for (const Case& c : kCases) {
    Stage stage(c.target.uid, c.target.gid, c.target.mode,
                c.target.second_name);
    FileState before = StateOf(stage.target);

    Finish finish = RunProgram(
        {.arguments = {stage.target, stage.change_list}, .wrapper = c.wrapper});

    bool as_promised;
    if (c.written) {
      EXPECT_EQ(0, finish.exit_code) << c.what << finish.err;
      FileState expected = before;
      expected.bytes = kNewBytes;
      EXPECT_EQ(expected, StateOf(stage.target)) << c.what;
      EXPECT_EQ(before, StateOf(stage.backup)) << c.what;
      as_promised =
          expected == StateOf(stage.target) && before == StateOf(stage.backup);
    } else {
      ExpectRefused(c.what, stage, c.target, before, finish);
      as_promised = before == StateOf(stage.target) &&
                    Others(stage.dir.path(), stage.names).empty();
    }
    Record({std::string("Owner judged by what the new file got: ") + c.what +
                ", " + c.target.what,
            1,
            as_promised ? (c.written ? "written; the new file and the backup "
                                       "have the old owner, group and mode"
                                     : "nothing made or changed: the create "
                                       "error")
                        : "NOT AS PROMISED",
            0, finish.seconds, finish.max_rss_kb});
  }
}

}  // namespace
}  // namespace reliability
