/*
 * Drives the program into failures that need a prepared stage and checks that each gives its exit
 * code, its log, its reason and an untouched folder. One table lists the expectations; its setup
 * value selects a branch of a switch that alters the files or the Launch settings before the run.
 * The folder's names are recorded after that staging and compared again after the run, so
 * leftovers of a failed run show up. The large test needs root, because it runs the program as
 * another user and gives a link away; the test of mistyped switches does not.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/program.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::Finish;
using testing_support::Launch;
using testing_support::ProgramSanitized;
using testing_support::ReadBytes;
using testing_support::RunProgram;
using testing_support::TempDir;
using testing_support::TodayStamp;
using testing_support::WriteBytes;

const std::string kUsage = "Aufruf: zeilomat MY.INI WERTE.INI [-t]\n";
const std::string kTarget = "[Net]\nPort=80\n";
const std::string kChanges = "[Net]\tPort\t81\n";
// "M:" and not "A:", since kTarget already holds a Port line. Failures that come after the
// comparison of both files show this whole text.
const std::string kCounts =
    "Zeilen in my.ini = 2\nZeilen in werte.ini = 1\n\nM: Port=81\n";

// "@" stands for the test's folder, "#" for today's backup stamp.
std::string Filled(std::string text, const TempDir& dir) {
  // Each search starts again at the front, so the loop ends only if the inserted text lacks the
  // character it replaces. "@/my#.ini" first gets the folder's path, then the stamp; a "#" in the
  // path would be replaced as well by the second loop.
  for (size_t at; (at = text.find('@')) != std::string::npos;)
    text.replace(at, 1, dir.path());
  for (size_t at; (at = text.find('#')) != std::string::npos;)
    text.replace(at, 1, TodayStamp());
  return text;
}

TEST(FailingRun, WritesTheLogAndOneReasonLine) {
  // Skipped rather than failed for ordinary users, who could neither switch to another user nor
  // change the owner of a link.
  if (geteuid() != 0) GTEST_SKIP() << "needs root to set the stage";
  enum Setup {
    kNone,
    kTargetMissing,
    kChangeListMissing,
    kChangeListUnreadable,
    kFolderNotWritable,
    kLockHeld,
    kBackupTooLarge,
    kBackupElsewhere,
    kForeignLink,
    kTargetTooLarge,
    kNoRandomBytes,
  };
  struct Case {
    const char* what;
    Setup setup;
    std::vector<std::string> arguments;
    int exit_code;
    std::string out;  // the log on standard output
    std::string err;  // standard error
  };
  // How far the log goes shows where the run stopped. A missing target leaves no count at all, a
  // missing change list leaves the target's count, and a folder without write permission leaves
  // both counts and the change. With no random bytes the run ends before it logs anything.
  const Case kCases[] = {
      {"missing target", kTargetMissing, {"my.ini", "werte.ini"}, 1,
       "Datei @/my.ini kann nicht ge\xC3\xB6" "ffnet werden\n",
       "zeilomat: @/my.ini: No such file or directory\n"},
      {"missing change list", kChangeListMissing, {"my.ini", "werte.ini"}, 1,
       "Zeilen in my.ini = 2\n"
       "Datei @/werte.ini kann nicht ge\xC3\xB6" "ffnet werden\n",
       "zeilomat: @/werte.ini: No such file or directory\n"},
      {"change list unreadable for nobody", kChangeListUnreadable,
       {"my.ini", "werte.ini"}, 1,
       "Zeilen in my.ini = 2\n"
       "Datei @/werte.ini kann nicht ge\xC3\xB6" "ffnet werden\n",
       "zeilomat: @/werte.ini: Permission denied\n"},
      {"folder not writable for nobody", kFolderNotWritable,
       {"my.ini", "werte.ini"}, 1, kCounts,
       "zeilomat: @/my.ini: Permission denied\n"
       "Datei @/my.ini kann nicht erstellt werden.\n"},
      {"lock held by another process", kLockHeld, {"my.ini", "werte.ini"}, 1,
       "Datei @/my.ini kann nicht ge\xC3\xB6" "ffnet werden\n",
       "zeilomat: @/my.ini: ein anderes Programm hielt die Datei l\xC3\xA4nger "
       "als die Wartezeit gesperrt\n"},
      {"backup copy beyond the file size limit", kBackupTooLarge,
       {"my.ini", "werte.ini"}, 1,
       "Zeilen in my.ini = 3\nZeilen in werte.ini = 1\n\nM: Port=81\n",
       "zeilomat: @/my#.ini: File too large\n"
       "Datei @/my#.ini kann nicht erstellt werden.\n"},
      {"backup name outside the folder", kBackupElsewhere,
       {"sub/a", "werte.ini"}, 1, kCounts,
       "zeilomat: @/s#ub/a: die Sicherung l\xC3\xA4ge in einem anderen Ordner "
       "als die Datei\n"
       "Datei @/s#ub/a kann nicht erstellt werden.\n"},
      {"another user's link refused for root", kForeignLink,
       {"link.ini", "werte.ini"}, 1,
       "Datei @/link.ini kann nicht ge\xC3\xB6" "ffnet werden\n",
       "zeilomat: @/link.ini: ein Link auf dem Pfad geh\xC3\xB6rt einem "
       "anderen Benutzer\n"},
      {"target too large for the memory", kTargetTooLarge,
       {"my.ini", "werte.ini"}, 1,
       "Datei @/my.ini kann nicht gelesen werden\n",
       "zeilomat: @/my.ini: die Datei ist zu gro\xC3\x9F zum Lesen\n"},
      {"no random bytes for the run's key", kNoRandomBytes,
       {"my.ini", "werte.ini"}, 1, "",
       "zeilomat: @/my.ini: der Zufallsgenerator des Systems lieferte keine "
       "Bytes\n"
       "Zufallszahlen nicht verf\xC3\xBCgbar.\n"},
      {"wrong third argument", kNone, {"my.ini", "werte.ini", "go"}, 2,
       "Falsche Syntax\n", kUsage},
  };
  for (const Case& c : kCases) {
    TempDir dir;
    // The modes matter for the runs as nobody: the folder can be entered but not written to, and
    // the target below can be both read and written, so the folder alone is the obstacle.
    ASSERT_EQ(0, chmod(dir.path().c_str(), 0755));
    WriteBytes(dir / "my.ini", kTarget);
    WriteBytes(dir / "werte.ini", kChanges);
    ASSERT_EQ(0, chmod((dir / "my.ini").c_str(), 0666));
    Launch launch{.arguments = c.arguments, .directory = dir.path()};
    std::string kept = dir / "my.ini";  // the file that must keep its bytes
    // What `kept` must still hold after the run. An empty string turns that comparison off.
    std::string before = kTarget;
    int lock = -1;
    switch (c.setup) {
      case kNone:
        break;
      case kTargetMissing:
        std::filesystem::remove(dir / "my.ini");
        kept = dir / "werte.ini";
        before = kChanges;
        break;
      case kChangeListMissing:
        std::filesystem::remove(dir / "werte.ini");
        break;
      case kChangeListUnreadable:
        // Readable for the owner alone. The target stays open to all, so it is read and counted
        // before the change list fails.
        ASSERT_EQ(0, chmod((dir / "werte.ini").c_str(), 0600));
        launch.as_nobody = true;
        break;
      case kFolderNotWritable:
        launch.as_nobody = true;
        break;
      case kLockHeld:
        // The lock belongs to this process and must last through the run, so the descriptor is
        // closed only after RunProgram returns. O_CLOEXEC keeps it from being passed on to the
        // program. If the open fails, flock on -1 fails too and the assertion catches both.
        lock = open((dir / "my.ini").c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_EQ(0, flock(lock, LOCK_EX));
        break;
      case kBackupTooLarge:
        // A file with a second name is kept as a copy, which the limit
        // stops half-way.
        before = kTarget + std::string(3000, '#');
        WriteBytes(dir / "my.ini", before);
        ASSERT_EQ(0, link((dir / "my.ini").c_str(), (dir / "other").c_str()));
        launch.file_size_limit = 2000;
        break;
      // The stamp is expected four bytes before the end of the path as given. In "my.ini" that is
      // in front of ".ini"; in "sub/a" it is after the "s", which gives "s#ub/a" and so a folder
      // other than the file's own.
      case kBackupElsewhere:
        // Under four bytes, the name's date goes into the folder's name.
        std::filesystem::create_directory(dir / "sub");
        std::filesystem::rename(dir / "my.ini", dir / "sub/a");
        kept = dir / "sub/a";
        break;
      case kForeignLink:
        ASSERT_EQ(0, symlink("my.ini", (dir / "link.ini").c_str()));
        // lchown changes the link itself; chown would follow it and change my.ini instead.
        ASSERT_EQ(0, lchown((dir / "link.ini").c_str(), 65534, 65534));
        break;
      case kTargetTooLarge:
        // Inside the switch, `continue` belongs to the loop over the cases, so this case is left
        // out and the next one starts.
        if (ProgramSanitized()) continue;  // no address space limit there
        {
          // Text all through: the read cannot stop early at a NUL.
          std::string text;
          while (text.size() < (1 << 20)) text += "a=b\r\n";
          std::FILE* file = std::fopen((dir / "my.ini").c_str(), "wb");
          ASSERT_NE(nullptr, file);
          // The text is 209716 lines of five bytes, 1048580 bytes in all. Written 320 times it
          // makes 335545600 bytes, more than the 268435456 bytes of address space granted below,
          // so the file cannot be held in memory.
          for (int i = 0; i < 320; ++i)
            std::fwrite(text.data(), 1, text.size(), file);
          std::fclose(file);
        }
        // Spares the test from reading the huge file back into its own memory.
        before = "";
        launch.address_space_limit = 256L << 20;
        break;
      case kNoRandomBytes:
        if (access("/usr/bin/strace", X_OK) != 0) continue;
        // strace makes getrandom report 0 bytes. Its trace goes to /dev/null because text of its
        // own on standard error would spoil the exact comparison.
        launch.wrapper = {"/usr/bin/strace", "-f", "-o", "/dev/null",
                          "-e", "trace=getrandom",
                          "-e", "inject=getrandom:retval=0"};
        break;
    }
    // Taken after the staging, so files made by it, such as "other" or "link.ini", count as
    // expected.
    std::vector<std::string> names = dir.Names();

    Finish result = RunProgram(launch);

    if (lock >= 0) close(lock);
    EXPECT_EQ(c.exit_code, result.exit_code) << c.what;
    EXPECT_EQ(Filled(c.out, dir), result.out) << c.what;
    EXPECT_EQ(Filled(c.err, dir), result.err) << c.what;
    if (!before.empty()) {
      EXPECT_EQ(before, ReadBytes(kept)) << c.what;
    }
    EXPECT_EQ(names, dir.Names()) << c.what;
  }
}

// A user who mistypes the switch wants a trial run, so treating it as a real run would change
// files against that wish. Case, spelling and even a trailing blank count: "-t " is refused like
// "-T".
TEST(WindowlessProgram, MistypedTestSwitchWritesNothing) {
  for (const char* third : {"--dry-run", "-T", "test", "/t", "-t "}) {
    TempDir dir;
    WriteBytes(dir / "my.ini", kTarget);
    WriteBytes(dir / "werte.ini", kChanges);
    Finish result = RunProgram(
        {.arguments = {"my.ini", "werte.ini", third}, .directory = dir.path()});
    EXPECT_EQ(2, result.exit_code) << third;
    EXPECT_EQ("Falsche Syntax\n", result.out) << third;
    EXPECT_EQ(kUsage, result.err) << third;
    EXPECT_EQ(kTarget, ReadBytes(dir / "my.ini")) << third;
    EXPECT_EQ(kChanges, ReadBytes(dir / "werte.ini")) << third;
    EXPECT_EQ((std::vector<std::string>{"my.ini", "werte.ini"}), dir.Names())
        << third;
  }
}

}  // namespace
