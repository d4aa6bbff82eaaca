#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/support/program.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::Finish;
using testing_support::ReadBytes;
using testing_support::RunProgram;
using testing_support::TempDir;
using testing_support::TodayStamp;
using testing_support::WriteBytes;

Finish Zeilomat(const std::vector<std::string>& arguments, const TempDir& dir) {
  return RunProgram({.arguments = arguments, .directory = dir.path()});
}

const std::string kBlockChanged =
    ": hier wurde seit dem Lauf ge\xC3\xA4ndert, was werte.ini schrieb, oder "
    "es steht mehrfach da: der Block l\xC3\xA4sst sich nicht sicher "
    "zur\xC3\xBC" "cknehmen\n";
const std::string kOneBlock =
    ": 1 Block l\xC3\xA4sst sich nicht sicher zur\xC3\xBC" "cknehmen; nichts "
    "wurde geschrieben\n";

// The backup, the change list and the target as a rollout left them.
const char kBackup[] =
    "[Net]\r\nPort=80\r\nHost=a\r\n[Db]\r\nUser=x\r\nPass=y\r\n";
const char kChanges[] = "[Net]\tPort\t81\n[Db]\tTimeout\t5\n";
const char kRolledOut[] =
    "[Net]\r\n# Port=80\r\nPort=81\r\nHost=a\r\n[Db]\r\nTimeout=5\r\nUser=x\r\n"
    "Pass=y\r\n";

TEST(Revert, UndoesOneChangeListAndKeepsWhatOthersChanged) {
  enum class Backup { kFound, kGiven, kTestMode };
  struct Case {
    const char* label;
    std::string backup;
    std::string changes;
    std::string target;
    Backup how;
    std::string after;  // the target's bytes after the revert
    int exit_code;
    // Standard error, each line after "zeilomat: <folder>/".
    std::vector<std::string> err;
  };
  const std::string fill = [] {
    std::string lines;
    for (int i = 0; i < 10001; ++i)
      lines.append("a").append(std::to_string(i)).append("=1\r\n");
    return lines;
  }();
  const Case kCases[] = {
      {"plain revert", kBackup, kChanges, kRolledOut, Backup::kFound, kBackup,
       0, {}},
      {"a hand edit of another key is kept", kBackup, kChanges,
       "[Net]\r\n# Port=80\r\nPort=81\r\nHost=a\r\n[Db]\r\nTimeout=5\r\n"
       "User=x\r\nPass=z\r\n",
       Backup::kFound,
       "[Net]\r\nPort=80\r\nHost=a\r\n[Db]\r\nUser=x\r\nPass=z\r\n", 0, {}},
      {"a hand edit of a line the list changed refuses", kBackup, kChanges,
       "[Net]\r\n# Port=80\r\nPort=82\r\nHost=a\r\n[Db]\r\nTimeout=5\r\n"
       "User=x\r\nPass=y\r\n",
       Backup::kFound,
       "[Net]\r\n# Port=80\r\nPort=82\r\nHost=a\r\n[Db]\r\nTimeout=5\r\n"
       "User=x\r\nPass=y\r\n",
       1, {"my.ini:2-3" + kBlockChanged, "my.ini" + kOneBlock}},
      {"already as before", kBackup, kChanges, kBackup, Backup::kFound,
       kBackup, 0, {}},
      {"test mode writes nothing", kBackup, kChanges, kRolledOut,
       Backup::kTestMode, kRolledOut, 0, {}},
      {"a backup given", kBackup, kChanges, kRolledOut, Backup::kGiven,
       kBackup, 0, {}},
      {"the last of two lists on one day, apart", kBackup, kChanges,
       "[Net]\r\n# Port=80\r\nPort=81\r\nHost=a\r\n[Db]\r\nTimeout=5\r\n"
       "User=x\r\n# Pass=y\r\nPass=z\r\n",
       Backup::kFound,
       "[Net]\r\nPort=80\r\nHost=a\r\n[Db]\r\nUser=x\r\n# Pass=y\r\nPass=z\r\n",
       0, {}},
      {"two lists on one day that met", kBackup, kChanges,
       "[Net]\r\n# Port=80\r\nPort=81\r\n# Host=a\r\nHost=b\r\n[Db]\r\n"
       "Timeout=5\r\nUser=x\r\nPass=y\r\n",
       Backup::kFound,
       "[Net]\r\n# Port=80\r\nPort=81\r\n# Host=a\r\nHost=b\r\n[Db]\r\n"
       "Timeout=5\r\nUser=x\r\nPass=y\r\n",
       1, {"my.ini:2-5" + kBlockChanged, "my.ini" + kOneBlock}},
      {"an LF file edited by hand stays LF", "[Net]\nPort=80\nHost=a\n[Db]\nUser=x\n",
       "[Net]\tPort\t81\n", "[Net]\n# Port=80\nPort=81\nHost=a\n[Db]\nUser=y\n",
       Backup::kFound, "[Net]\nPort=80\nHost=a\n[Db]\nUser=y\n", 0, {}},
      {"an LF file rolled out with CR LF gets its LF bytes back",
       "[Net]\nPort=80\nHost=a\n", "[Net]\tPort\t81\n",
       "[Net]\r\n# Port=80\r\nPort=81\r\nHost=a\r\n", Backup::kFound,
       "[Net]\nPort=80\nHost=a\n", 0, {}},
      {"a byte-order mark", "\xEF\xBB\xBF[Net]\r\nPort=80\r\n",
       "[Net]\tPort\t81\n", "\xEF\xBB\xBF[Net]\r\n# Port=80\r\nPort=81\r\n",
       Backup::kFound, "\xEF\xBB\xBF[Net]\r\nPort=80\r\n", 0, {}},
      {"the same lines as the run wrote, other line ends",
       "[Net]\r\nPort=80\r\n", "[Net]\tPort\t81\n",
       "[Net]\n# Port=80\nPort=81\n", Backup::kFound, "[Net]\nPort=80\n", 0,
       {}},
      {"an added key removed", "[Db]\nUser=x\n", "[Db]\tTimeout\t5\n",
       "[Db]\nTimeout=5\nUser=x\n", Backup::kFound, "[Db]\nUser=x\n", 0, {}},
      {"the same key added twice", "[Net]\r\nHost=a\r\nUser=x\r\nPass=y\r\n",
       "[Net]\tk \t1\n[Net]\tk \t1\n",
       "[Net]\r\nk =1\r\nk =1\r\nHost=a\r\nUser=x\r\nPass=z\r\n",
       Backup::kFound, "[Net]\r\nHost=a\r\nUser=x\r\nPass=z\r\n", 0, {}},
      {"a block with its context twice refuses",
       "[Net]\r\nHost=a\r\nUser=x\r\n", "[Net]\tk \t1\n",
       "[Net]\r\nk =1\r\nHost=a\r\nUser=x\r\n[Net]\r\nk =1\r\nHost=a\r\n",
       Backup::kFound,
       "[Net]\r\nk =1\r\nHost=a\r\nUser=x\r\n[Net]\r\nk =1\r\nHost=a\r\n", 1,
       {"my.ini:2" + kBlockChanged, "my.ini" + kOneBlock}},
      {"a backup of another file the list does not touch",
       "[Other]\r\nz=1\r\n", kChanges, kRolledOut, Backup::kGiven, kRolledOut,
       0, {}},
      {"a backup of another file the list touches", "[Net]\r\nPort=1\r\n",
       kChanges, kRolledOut, Backup::kGiven, kRolledOut, 1,
       {"my.ini:2-8" + kBlockChanged, "my.ini" + kOneBlock}},
      {"a diff past the bound",
       "[Net]\r\nPort=80\r\nHost=a\r\ntop=1\r\n" + fill + "end=1\r\n",
       "[Net]\tPort\t81\n",
       "[Net]\r\n# Port=80\r\nPort=81\r\nHost=a\r\ntop=2\r\n" + fill +
           "end=2\r\n",
       Backup::kFound,
       "[Net]\r\n# Port=80\r\nPort=81\r\nHost=a\r\ntop=2\r\n" + fill +
           "end=2\r\n",
       1,
       {"my.ini: die Datei weicht auf mehr als 10000 Zeilen von dem ab, was "
        "werte.ini schrieb: kein Vergleich, nichts wurde geschrieben\n"}},
  };
  for (const Case& c : kCases) {
    TempDir dir;
    const std::string day = "my" + TodayStamp() + ".ini";
    WriteBytes(dir / (c.how == Backup::kGiven ? "alt.ini" : day), c.backup);
    WriteBytes(dir / "werte.ini", c.changes);
    WriteBytes(dir / "my.ini", c.target);
    std::vector<std::string> arguments = {"--revert", "my.ini", "werte.ini"};
    if (c.how == Backup::kGiven) arguments.push_back("alt.ini");
    if (c.how == Backup::kTestMode)
      arguments.insert(arguments.begin() + 1, "-t");
    std::vector<std::string> names = dir.Names();
    Finish result = Zeilomat(arguments, dir);
    EXPECT_EQ(c.exit_code, result.exit_code) << c.label;
    std::string err;
    for (const std::string& line : c.err)
      err += "zeilomat: " + dir.path() + "/" + line;
    EXPECT_EQ(err, result.err) << c.label;
    EXPECT_EQ(c.after, ReadBytes(dir / "my.ini")) << c.label;
    bool written = c.after != c.target;
    if (written) {
      // The target as it was, under the day's next numbered name.
      const std::string kept = "my" + TodayStamp() + "_01.ini";
      names.push_back(kept);
      std::sort(names.begin(), names.end());
      EXPECT_EQ(c.target, ReadBytes(dir / kept)) << c.label;
    }
    EXPECT_EQ(names, dir.Names()) << c.label;
  }
}

TEST(Revert, LogsEachBlockUndoneAndASecondRevertChangesNothing) {
  TempDir dir;
  const std::string day = "my" + TodayStamp() + ".ini";
  const std::string kept = "my" + TodayStamp() + "_01.ini";
  WriteBytes(dir / day, kBackup);
  WriteBytes(dir / "werte.ini", kChanges);
  WriteBytes(dir / "my.ini",
             "[Net]\r\n# Port=80\r\nPort=81\r\nHost=a\r\n[Db]\r\nTimeout=5\r\n"
             "User=x\r\nPass=z\r\n");
  Finish first = Zeilomat({"--revert", "my.ini", "werte.ini"}, dir);
  EXPECT_EQ(0, first.exit_code);
  EXPECT_EQ("", first.err);
  EXPECT_EQ("Sicherung: " + (dir / day) +
                "\nZeilen in my.ini = 8\nZeilen in werte.ini = 2\n"
                "Zeilen in der Sicherung = 6\n\n"
                "Zur\xC3\xBC" "ckgenommen in Zeilen 2-3:\n- # Port=80\n"
                "- Port=81\n+ Port=80\n"
                "Zur\xC3\xBC" "ckgenommen in Zeile 6:\n- Timeout=5\n"
                "my.ini vor der R\xC3\xBC" "cknahme: " + (dir / kept) +
                "\n-- Ende --\n",
            first.out);
  std::string reverted = ReadBytes(dir / "my.ini");
  EXPECT_EQ("[Net]\r\nPort=80\r\nHost=a\r\n[Db]\r\nUser=x\r\nPass=z\r\n",
            reverted);

  // The newest backup is now the one the revert made; the list changes
  // nothing there that is not already so, and nothing is written.
  Finish second = Zeilomat({"--revert", "my.ini", "werte.ini"}, dir);
  EXPECT_EQ(0, second.exit_code);
  EXPECT_EQ("", second.err);
  EXPECT_EQ("Sicherung: " + (dir / kept) +
                "\nZeilen in my.ini = 6\nZeilen in werte.ini = 2\n"
                "Zeilen in der Sicherung = 8\n\n"
                "Nichts zur\xC3\xBC" "ckzunehmen: werte.ini \xC3\xA4ndert an "
                "der Sicherung nichts\n-- Ende --\n",
            second.out);
  EXPECT_EQ(reverted, ReadBytes(dir / "my.ini"));
  EXPECT_EQ((std::vector<std::string>{"my.ini", day, kept, "werte.ini"}),
            dir.Names());
}

TEST(Revert, InAFolderReadWholeKeepsTheTargetUnderANameWithTheMark) {
  TempDir dir;
  ASSERT_EQ(0, mkdir((dir / "conf.d").c_str(), 0755));
  const std::string folder = dir / "conf.d";
  const std::string day = "20-mem" + TodayStamp() + ".ini~";
  // An older run's backup of the day without "~" counts for the number.
  const std::string earlier = "20-mem" + TodayStamp() + "_01.ini";
  WriteBytes(folder + "/" + day, kBackup);
  WriteBytes(folder + "/" + earlier, "[Net]\r\nPort=1\r\n");
  WriteBytes(dir / "werte.ini", kChanges);
  WriteBytes(folder + "/20-mem.ini", kRolledOut);
  Finish result = Zeilomat(
      {"--revert", "conf.d/20-mem.ini", "werte.ini", "conf.d/" + day}, dir);
  EXPECT_EQ(0, result.exit_code) << result.err;
  EXPECT_EQ("", result.err);
  EXPECT_EQ(kBackup, ReadBytes(folder + "/20-mem.ini"));
  const std::string next = "20-mem" + TodayStamp() + "_02.ini~";
  EXPECT_EQ(kRolledOut, ReadBytes(folder + "/" + next));
  EXPECT_NE(std::string::npos,
            result.out.find("my.ini vor der R\xC3\xBC" "cknahme: " + folder +
                            "/" + next + "\n"))
      << result.out;
}

TEST(Revert, FindsTheNewestBackupByDateAndNumberInEveryForm) {
  struct Case {
    const char* label;
    std::vector<std::string> backups;  // all hold other text but the newest
    std::string newest;
  };
  const Case kCases[] = {
      {"by date", {"my_2026-12-31.ini", "my_2027-01-02.ini"},
       "my_2027-01-02.ini"},
      {"by number after the date",
       {"my_2027-01-02.ini", "my_2027-01-02_02.ini", "my_2027-01-01_07.ini"},
       "my_2027-01-02_02.ini"},
      {"with ~", {"my_2027-01-02_01.ini", "my_2027-01-02_03.ini~"},
       "my_2027-01-02_03.ini~"},
      {"not a backup's name",
       {"my_2027-01-02.ini", "my_2099-99-99.ini", "my_2099-01-01_00.ini",
        "my_2099-01-01.ini.bak", "xmy_2099-01-01.ini"},
       "my_2027-01-02.ini"},
  };
  for (const Case& c : kCases) {
    TempDir dir;
    for (const std::string& name : c.backups)
      WriteBytes(dir / name, name == c.newest ? kBackup : "[Net]\r\nPort=1\r\n");
    WriteBytes(dir / "werte.ini", kChanges);
    WriteBytes(dir / "my.ini", kRolledOut);
    // Newer names that no run of root's made: another user's file and a
    // link; neither counts as a backup.
    WriteBytes(dir / "my_2099-01-01.ini", "[Net]\r\nPort=1\r\n");
    ASSERT_EQ(0, chown((dir / "my_2099-01-01.ini").c_str(), 65534, 65534));
    ASSERT_EQ(0, symlink("werte.ini", (dir / "my_2099-01-02.ini").c_str()));
    Finish result = Zeilomat({"--revert", "-t", "my.ini", "werte.ini"}, dir);
    EXPECT_EQ(0, result.exit_code) << c.label;
    EXPECT_EQ("", result.err) << c.label;
    EXPECT_NE(std::string::npos,
              result.out.find("Sicherung: " + (dir / c.newest) + "\n"))
        << c.label << result.out;
    EXPECT_NE(std::string::npos,
              result.out.find("es wird wieder die Sicherung"))
        << c.label << result.out;
  }
}

// Another user's target in their own folder: a backup of it is theirs,
// since a run gives its copy the old file's owner. A file of root's there,
// newer by its name, was moved in (the user may move root's entries about
// their folder) and is no backup of the target.
TEST(Revert, TakesNoFileOfRootsForTheBackupOfAnotherUsersTarget) {
  TempDir dir;
  const std::string folder = dir / "user";
  ASSERT_EQ(0, mkdir(folder.c_str(), 0755));
  WriteBytes(folder + "/my_2027-01-02.ini", kBackup);
  WriteBytes(folder + "/my_2099-01-01.ini", "[Net]\r\nPort=1\r\n");
  WriteBytes(folder + "/my.ini", kRolledOut);
  WriteBytes(dir / "werte.ini", kChanges);
  for (const char* name : {"", "/my_2027-01-02.ini", "/my.ini"})
    ASSERT_EQ(0, chown((folder + name).c_str(), 65534, 65534)) << name;
  Finish result =
      Zeilomat({"--revert", "-t", "user/my.ini", "werte.ini"}, dir);
  EXPECT_EQ(0, result.exit_code);
  EXPECT_EQ("", result.err);
  EXPECT_NE(std::string::npos,
            result.out.find("Sicherung: " + folder + "/my_2027-01-02.ini\n"))
      << result.out;
}

TEST(Revert, RefusesWithAReasonAndWritesNothing) {
  struct Case {
    const char* label;
    std::vector<std::string> arguments;
    int exit_code;
    std::string err;  // after "zeilomat: <folder>/", or whole when "Aufruf"
  };
  const std::string kUsage =
      "Aufruf: zeilomat --revert [-t] MY.INI WERTE.INI [SICHERUNG]\n";
  const Case kCases[] = {
      {"no backup found", {"--revert", "my.ini", "werte.ini"}, 1,
       "my.ini: keine Sicherung der Datei in ihrem Ordner gefunden\n"},
      {"a backup that does not exist",
       {"--revert", "my.ini", "werte.ini", "alt.ini"}, 1,
       "alt.ini: No such file or directory\n"},
      {"a backup that is no regular file",
       {"--revert", "my.ini", "werte.ini", "fifo"}, 1,
       "fifo: keine gew\xC3\xB6hnliche Datei\n"},
      {"a change list that cannot be read",
       {"--revert", "my.ini", "fehlt.ini", "my.ini"}, 1,
       "fehlt.ini: No such file or directory\n"},
      {"too few arguments", {"--revert", "my.ini"}, 2, kUsage},
      {"too many arguments", {"--revert", "my.ini", "werte.ini", "a", "b"}, 2,
       kUsage},
      {"an empty argument", {"--revert", "-t", "my.ini", ""}, 2, kUsage},
      {"-t after the files", {"--revert", "my.ini", "werte.ini", "-t"}, 2,
       kUsage},
      {"an option where a path belongs",
       {"--revert", "--diff", "my.ini", "werte.ini"}, 2, kUsage},
      {"an option the program does not know", {"--undo", "my.ini", "werte.ini"},
       2, "Aufruf: zeilomat MY.INI WERTE.INI [-t]\n"},
  };
  for (const Case& c : kCases) {
    TempDir dir;
    WriteBytes(dir / "werte.ini", kChanges);
    WriteBytes(dir / "my.ini", kRolledOut);
    ASSERT_EQ(0, mkfifo((dir / "fifo").c_str(), 0600));
    std::vector<std::string> names = dir.Names();
    Finish result = Zeilomat(c.arguments, dir);
    EXPECT_EQ(c.exit_code, result.exit_code) << c.label;
    EXPECT_EQ(c.exit_code == 2 ? c.err : "zeilomat: " + dir.path() + "/" + c.err,
              result.err)
        << c.label;
    EXPECT_EQ(kRolledOut, ReadBytes(dir / "my.ini")) << c.label;
    EXPECT_EQ(names, dir.Names()) << c.label;
  }
}

TEST(Revert, InAFolderOthersMayWriteTakesOnlyABackupARunMarked) {
  TempDir dir;
  ASSERT_EQ(0, chmod(dir.path().c_str(), 01777));
  WriteBytes(dir / "my.ini", kBackup);
  WriteBytes(dir / "werte.ini", kChanges);
  Finish rollout = Zeilomat({"my.ini", "werte.ini"}, dir);
  ASSERT_EQ(0, rollout.exit_code) << rollout.err;
  const std::string day = "my" + TodayStamp() + ".ini";
  ASSERT_EQ(kBackup, ReadBytes(dir / day));
  const std::string rolled_out = ReadBytes(dir / "my.ini");
  // A newer name anybody could have made there, even one of root's, and
  // the day's last numbered name, planted by another user.
  WriteBytes(dir / "my_2099-01-01.ini", "[Net]\r\nPort=1\r\n");
  const std::string last = "my" + TodayStamp() + "_99.ini";
  WriteBytes(dir / last, "planted");
  ASSERT_EQ(0, chown((dir / last).c_str(), 65534, 65534));
  Finish result = Zeilomat({"--revert", "my.ini", "werte.ini"}, dir);
  EXPECT_EQ(0, result.exit_code);
  EXPECT_EQ("", result.err);
  EXPECT_EQ(0u, result.out.find("Sicherung: " + (dir / day) + "\n"))
      << result.out;
  EXPECT_EQ(kBackup, ReadBytes(dir / "my.ini"));
  // The revert's own backup, the first numbered name of the day.
  EXPECT_EQ(rolled_out, ReadBytes(dir / ("my" + TodayStamp() + "_01.ini")));
  EXPECT_EQ("planted", ReadBytes(dir / last));
}

// "--json --revert": the account of each outcome, through the program,
// with the target's bytes after it and its exit code.
TEST(RevertAccount, TellsTheOutcomeAsAWholeAndPerBlock) {
  using nlohmann::json;
  const std::string day = "my" + TodayStamp() + ".ini";
  const std::string kept = "my" + TodayStamp() + "_01.ini";
  struct Case {
    const char* label;
    std::vector<std::string> options;  // before MY.INI WERTE.INI
    std::string target;
    std::string outcome;
    std::vector<std::string> blocks;  // "first-last outcome" of each
    std::string after;                // the target's bytes after it
    bool written;
    int exit_code;
  };
  const std::string hand_edit =
      "[Net]\r\n# Port=80\r\nPort=81\r\nHost=a\r\n[Db]\r\nTimeout=5\r\n"
      "User=x\r\nPass=z\r\n";
  const std::string changed_since =
      "[Net]\r\n# Port=80\r\nPort=82\r\nHost=a\r\n[Db]\r\nTimeout=5\r\n"
      "User=x\r\nPass=y\r\n";
  const Case kCases[] = {
      {"as the rollout wrote it", {"--json", "--revert"}, kRolledOut,
       "reverted", {"2-3 reverted", "6-6 reverted"}, kBackup, true, 0},
      {"in test mode", {"--json", "--revert", "-t"}, kRolledOut, "reverted",
       {"2-3 reverted", "6-6 reverted"}, kRolledOut, false, 0},
      {"a hand edit kept", {"--json", "--revert"}, hand_edit, "reverted",
       {"2-3 reverted", "6-6 reverted"},
       "[Net]\r\nPort=80\r\nHost=a\r\n[Db]\r\nUser=x\r\nPass=z\r\n", true, 0},
      {"a line the list wrote changed since", {"--json", "--revert"},
       changed_since, "refused", {"2-3 changed_since", "6-6 reverted"},
       changed_since, false, 1},
      {"already as before", {"--json", "--revert"}, kBackup,
       "already_as_before", {}, kBackup, false, 0},
      // Every block holds the backup's lines again (an earlier revert), and
      // a hand edit elsewhere stays: nothing to do either.
      {"put back already, a hand edit elsewhere", {"--json", "--revert"},
       "[Net]\r\nPort=80\r\nHost=a\r\n[Db]\r\nUser=x\r\nPass=z\r\n",
       "already_as_before", {},
       "[Net]\r\nPort=80\r\nHost=a\r\n[Db]\r\nUser=x\r\nPass=z\r\n", false,
       0},
      // One block put back by hand, the other as the list wrote it: not
      // undone, refused.
      {"one block put back by hand", {"--json", "--revert"},
       "[Net]\r\nPort=80\r\nHost=a\r\n[Db]\r\nTimeout=5\r\nUser=x\r\n"
       "Pass=y\r\n",
       "refused", {"2-2 changed_since", "5-5 reverted"},
       "[Net]\r\nPort=80\r\nHost=a\r\n[Db]\r\nTimeout=5\r\nUser=x\r\n"
       "Pass=y\r\n",
       false, 1},
  };
  for (const Case& c : kCases) {
    TempDir dir;
    WriteBytes(dir / day, kBackup);
    WriteBytes(dir / "werte.ini", kChanges);
    WriteBytes(dir / "my.ini", c.target);
    std::vector<std::string> arguments = c.options;
    arguments.insert(arguments.end(), {"my.ini", "werte.ini"});
    Finish result = Zeilomat(arguments, dir);
    EXPECT_EQ(c.exit_code, result.exit_code) << c.label << result.err;
    ASSERT_EQ('\n', result.out.back()) << c.label;
    json account = json::parse(result.out);
    EXPECT_EQ(1, account["format"]) << c.label;
    EXPECT_EQ("my.ini", account["target"]) << c.label;
    EXPECT_EQ(c.outcome, account["outcome"]) << c.label;
    EXPECT_EQ(c.written, account["written"]) << c.label;
    EXPECT_EQ(c.outcome == "reverted", account["changed"]) << c.label;
    EXPECT_EQ(dir / day, account["reverted_to"]) << c.label;
    EXPECT_EQ(c.written ? json(dir / kept) : json(nullptr), account["backup"])
        << c.label;
    std::vector<std::string> blocks;
    for (const json& block : account["blocks"])
      blocks.push_back(std::to_string(block["first_line"].get<int>()) + "-" +
                       std::to_string(block["last_line"].get<int>()) + " " +
                       block["outcome"].get<std::string>());
    EXPECT_EQ(c.blocks, blocks) << c.label;
    EXPECT_EQ(c.after, ReadBytes(dir / "my.ini")) << c.label;
    if (c.outcome == "refused") {
      EXPECT_EQ(dir / "my.ini", account["failure"]["path"]) << c.label;
      // Standard error names the first block's lines, one line alone.
      std::string lines = c.blocks[0].substr(0, c.blocks[0].find(' '));
      size_t dash = lines.find('-');
      if (lines.substr(0, dash) == lines.substr(dash + 1))
        lines = lines.substr(0, dash);
      EXPECT_EQ("zeilomat: " + (dir / "my.ini") + ":" + lines + kBlockChanged +
                    "zeilomat: " + (dir / "my.ini") + kOneBlock,
                result.err)
          << c.label;
    } else {
      EXPECT_EQ(nullptr, account["failure"]) << c.label;
      EXPECT_EQ("", result.err) << c.label;
    }
  }
  // A block's lines: those that go and those that come back.
  {
    TempDir dir;
    WriteBytes(dir / day, kBackup);
    WriteBytes(dir / "werte.ini", kChanges);
    WriteBytes(dir / "my.ini", kRolledOut);
    Finish result = Zeilomat(
        {"--json", "--diff", "--revert", "-t", "my.ini", "werte.ini"}, dir);
    ASSERT_EQ(0, result.exit_code) << result.err;
    json account = json::parse(result.out);
    EXPECT_EQ((json{"# Port=80", "Port=81"}), account["blocks"][0]["removed"]);
    EXPECT_EQ((json{"Port=80"}), account["blocks"][0]["restored"]);
    EXPECT_EQ((json{"Timeout=5"}), account["blocks"][1]["removed"]);
    EXPECT_EQ(json::array(), account["blocks"][1]["restored"]);
    EXPECT_EQ(kRolledOut, account["before"]);
    EXPECT_EQ(kBackup, account["after"]);
    EXPECT_EQ("CRLF", account["line_ends"]);
    EXPECT_EQ(kRolledOut, ReadBytes(dir / "my.ini"));
  }
  // Refused: the texts are null, since nothing was or would be written.
  {
    TempDir dir;
    WriteBytes(dir / day, kBackup);
    WriteBytes(dir / "werte.ini", kChanges);
    std::string edited = kRolledOut;
    edited.replace(edited.find("Port=81"), 7, "Port=82");
    WriteBytes(dir / "my.ini", edited);
    Finish result = Zeilomat(
        {"--json", "--diff", "--revert", "-t", "my.ini", "werte.ini"}, dir);
    EXPECT_EQ(1, result.exit_code);
    json account = json::parse(result.out);
    EXPECT_EQ("refused", account["outcome"]);
    EXPECT_EQ(nullptr, account["before"]);
    EXPECT_EQ(nullptr, account["after"]);
    EXPECT_EQ(edited, ReadBytes(dir / "my.ini"));
  }
  // A write that fails (nobody may read and write the files, not make one
  // in the folder): refused, and no texts either.
  {
    TempDir dir;
    WriteBytes(dir / day, kBackup);
    WriteBytes(dir / "werte.ini", kChanges);
    WriteBytes(dir / "my.ini", kRolledOut);
    for (const char* name : {"my.ini", "werte.ini"})
      ASSERT_EQ(0, chown((dir / name).c_str(), 65534, 65534)) << name;
    ASSERT_EQ(0, chown((dir / day).c_str(), 65534, 65534));
    ASSERT_EQ(0, chmod(dir.path().c_str(), 0755));
    Finish result = RunProgram(
        {.arguments = {"--json", "--diff", "--revert", "my.ini", "werte.ini"},
         .directory = dir.path(),
         .as_nobody = true});
    EXPECT_EQ(1, result.exit_code) << result.err;
    json account = json::parse(result.out);
    EXPECT_EQ("refused", account["outcome"]);
    EXPECT_NE(nullptr, account["failure"]);
    EXPECT_EQ(nullptr, account["before"]);
    EXPECT_EQ(nullptr, account["after"]);
    EXPECT_EQ(kRolledOut, ReadBytes(dir / "my.ini"));
  }
  // Nothing to undo: the list changes nothing in the backup given.
  {
    TempDir dir;
    WriteBytes(dir / "werte.ini", kChanges);
    WriteBytes(dir / "my.ini", kBackup);
    WriteBytes(dir / "alt.ini", kRolledOut);
    Finish result =
        Zeilomat({"--json", "--revert", "my.ini", "werte.ini", "alt.ini"}, dir);
    EXPECT_EQ(0, result.exit_code) << result.err;
    json account = json::parse(result.out);
    EXPECT_EQ("nothing_to_undo", account["outcome"]);
    EXPECT_EQ(dir / "alt.ini", account["reverted_to"]);
    EXPECT_EQ(kBackup, ReadBytes(dir / "my.ini"));
  }
  // Refused before anything is compared: no backup; wrong syntax gives no
  // document, only the revert's usage.
  {
    TempDir dir;
    WriteBytes(dir / "werte.ini", kChanges);
    WriteBytes(dir / "my.ini", kRolledOut);
    Finish none = Zeilomat({"--json", "--revert", "my.ini", "werte.ini"}, dir);
    EXPECT_EQ(1, none.exit_code);
    json account = json::parse(none.out);
    EXPECT_EQ("refused", account["outcome"]);
    EXPECT_EQ(nullptr, account["reverted_to"]);
    EXPECT_EQ(json::array(), account["blocks"]);
    EXPECT_EQ(
        "keine Sicherung der Datei in ihrem Ordner gefunden",
        account["failure"]["reason"]);
    Finish wrong = Zeilomat({"--json", "--revert", "my.ini"}, dir);
    EXPECT_EQ(2, wrong.exit_code);
    EXPECT_EQ("", wrong.out);
    EXPECT_EQ("Aufruf: zeilomat --revert [-t] MY.INI WERTE.INI [SICHERUNG]\n",
              wrong.err);
    Finish misplaced = Zeilomat({"--json", "--revert", "--diff", "my.ini",
                                 "werte.ini"}, dir);
    // An option where MY.INI belongs is no file's name: wrong syntax.
    EXPECT_EQ(2, misplaced.exit_code);
    EXPECT_EQ("", misplaced.out);
    EXPECT_EQ(kRolledOut, ReadBytes(dir / "my.ini"));
    EXPECT_EQ((std::vector<std::string>{"my.ini", "werte.ini"}), dir.Names());
  }
}

}  // namespace
