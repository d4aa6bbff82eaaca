// A privileged run into a file of a user who is neither root nor the
// folder's owner, in a folder others may write (a team's folder), writes as
// asked and names the file's owner and the folder on standard error: that
// user reads what the run writes, and may have put the file in place of
// one that was root's.

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/reliability/files.h"
#include "tests/reliability/names.h"
#include "tests/reliability/report.h"

namespace reliability {
namespace {

constexpr uid_t kMember = 65534;
constexpr gid_t kTeam = 4343;
const std::string kOldBytes = "[App]\r\nPassword=old\r\n";
const std::string kNewBytes = "[App]\r\n# Password=old\r\nPassword=secret\r\n";

std::string ForeignOwner(const std::string& folder, uid_t folder_owner) {
  return "die Datei geh\xC3\xB6rt Benutzer 65534, weder root noch dem "
         "Besitzer des Ordners " +
         folder + " (Benutzer " + std::to_string(folder_owner) +
         "), und in dem Ordner k\xC3\xB6nnen auch andere Benutzer Namen "
         "anlegen: Benutzer 65534 liest, was der Lauf schreibt, und kann die "
         "Datei an die Stelle einer anderen gesetzt haben";
}

TEST(SharedFolder, APrivilegedRunIntoAnotherUsersFileIsNamed) {
  if (geteuid() != 0) GTEST_SKIP() << "the files are root's";
  struct Case {
    const char* what;
    uid_t folder_owner;
    mode_t folder_mode;
    uid_t file_owner;
    std::vector<std::string> arguments;  // after the two paths
    const char* value;                   // the change list's
    std::vector<std::string> wrapper;
    bool as_member;
    bool warned;
    bool written;
  };
  const std::vector<std::string> kServiceAccount = {
      "/usr/bin/setpriv", "--reuid=4242", "--regid=4242", "--clear-groups",
      "--inh-caps=+dac_override,+fowner,+chown",
      "--ambient-caps=+dac_override,+fowner,+chown"};
  const Case kCases[] = {
      {"root, a member's file in the team's folder 2775 root:team", 0, 02775,
       kMember, {}, "secret", {}, false, true, true},
      {"a service account with capabilities, the same", 0, 02775, kMember, {},
       "secret", kServiceAccount, false, true, true},
      {"the service account, its own file there", 0, 02775, 4242, {},
       "secret", kServiceAccount, false, false, true},
      {"root, a user's file in a sticky folder 1777 root:root", 0, 01777,
       kMember, {}, "secret", {}, false, true, true},
      {"root, root's own file in the team's folder", 0, 02775, 0, {}, "secret",
       {}, false, false, true},
      {"root, the folder owner's file in their folder 2775", kMember, 02775,
       kMember, {}, "secret", {}, false, false, true},
      {"root, a user's file in a folder only root writes", 0, 0755, kMember,
       {}, "secret", {}, false, false, true},
      {"the member, their own file in the team's folder", 0, 02775, kMember,
       {}, "secret", {}, true, false, true},
      {"root, test mode", 0, 02775, kMember, {"-t"}, "secret", {}, false,
       false, false},
      {"root, nothing to change", 0, 02775, kMember, {}, "old", {}, false,
       false, false},
  };
  for (const Case& c : kCases) {
    TempDir dir;
    ASSERT_EQ(0, chmod(dir.path().c_str(), 0755));
    std::string folder = dir / "team";
    std::filesystem::create_directory(folder);
    ASSERT_EQ(0, chown(folder.c_str(), c.folder_owner, kTeam));
    ASSERT_EQ(0, chmod(folder.c_str(), c.folder_mode));
    std::string target = folder + "/app.ini";
    WriteBytes(target, kOldBytes);
    ASSERT_EQ(0, chown(target.c_str(), c.file_owner, kTeam));
    ASSERT_EQ(0, chmod(target.c_str(), 0660));
    std::string change_list = dir / "werte.ini";
    WriteBytes(change_list,
               std::string("[App]\tPassword\t") + c.value + "\r\n");
    ASSERT_EQ(0, chmod(change_list.c_str(), 0644));
    std::vector<std::string> arguments = {target, change_list};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());

    Finish finish = RunProgram({.arguments = arguments,
                                .as_nobody = c.as_member,
                                .groups = {kTeam},
                                .wrapper = c.wrapper});

    EXPECT_EQ(0, finish.exit_code) << c.what << finish.err;
    EXPECT_EQ(c.warned ? "zeilomat: " + target + ": " +
                             ForeignOwner(folder, c.folder_owner) + "\n"
                       : "",
              finish.err)
        << c.what;
    EXPECT_EQ(c.written ? kNewBytes : kOldBytes, ReadBytes(target)) << c.what;
    EXPECT_EQ(c.file_owner, StateOf(target).uid) << c.what;
    bool as_promised = finish.exit_code == 0 &&
                       (finish.err.empty() != c.warned) &&
                       ReadBytes(target) == (c.written ? kNewBytes : kOldBytes);
    Record({std::string("Folder others may write: ") + c.what, 1,
            !as_promised ? "NOT AS PROMISED"
            : c.warned   ? "as asked; standard error names the file's owner "
                           "and the folder"
                         : "as asked, no warning",
            0, finish.seconds, finish.max_rss_kb});
  }
}

}  // namespace
}  // namespace reliability
