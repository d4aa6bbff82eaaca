// What used to go wrong without a word, through the real program: empty
// arguments, NUL bytes, byte-order marks, a pipe as a file, and change
// records that cannot do what they say. Each case: its command line and
// files, and the exit code, the log's bytes, standard error's bytes and the
// files after the run.

#include <signal.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/program.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::Finish;
using testing_support::Launch;
using testing_support::ReadBytes;
using testing_support::RunProgram;
using testing_support::TempDir;
using testing_support::TodayStamp;
using testing_support::WriteBytes;

const std::string kUsage = "Aufruf: zeilomat MY.INI WERTE.INI [-t]\n";
const std::string kTestNotice =
    "Test-Modus: es werden keine \xC3\x84nderungen geschrieben !\n\n";
// The UTF-8 byte-order mark. Joining it with + keeps its last escape apart from the text behind
// it: in one literal, "\xBF" followed by "A=1" would take the A in as a further hex digit.
const std::string kMark = "\xEF\xBB\xBF";

// The blank line after the two counts is included, so a test appends the change lines directly.
std::string Counts(int target_lines, int change_lines) {
  return "Zeilen in my.ini = " + std::to_string(target_lines) +
         "\nZeilen in werte.ini = " + std::to_string(change_lines) + "\n\n";
}

// A run in a folder of its own holding my.ini and werte.ini; "@" in an
// expected text stands for the folder.
struct Case {
  const char* label;
  std::vector<std::string> arguments;
  std::string target;
  // One record per line: anchor, key and value with a TAB between them. The anchor is the line to
  // start from, the key is looked for after it.
  std::string changes;
  int exit_code;
  std::string out;
  std::string err;
  std::string written;  // the new target, or empty: untouched, no backup
};

std::string InFolder(std::string text, const std::string& folder) {
  // The search goes on behind the inserted path, so a "@" inside the folder's name is not replaced
  // again and the loop ends in any case.
  for (size_t at = text.find('@'); at != std::string::npos;
       at = text.find('@', at + folder.size()))
    text.replace(at, 1, folder);
  return text;
}

// Runs each case in a folder of its own and compares everything the run can leave. The change list
// must keep its bytes in every case. If a new target is expected, the old bytes must be in a
// backup with today's stamp and the folder must hold exactly three names; if not, the target is
// compared with its input and a third name is an error. Because an empty `written` means
// "untouched", a case cannot ask for a target that becomes empty.
void ExpectCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    TempDir dir;
    WriteBytes(dir / "my.ini", c.target);
    WriteBytes(dir / "werte.ini", c.changes);
    Finish result =
        RunProgram({.arguments = c.arguments, .directory = dir.path()});
    EXPECT_EQ(c.exit_code, result.exit_code) << c.label;
    EXPECT_EQ(InFolder(c.out, dir.path()), result.out) << c.label;
    EXPECT_EQ(InFolder(c.err, dir.path()), result.err) << c.label;
    EXPECT_EQ(c.changes, ReadBytes(dir / "werte.ini")) << c.label;
    std::vector<std::string> names = {"my.ini", "werte.ini"};
    if (c.written.empty()) {
      EXPECT_EQ(c.target, ReadBytes(dir / "my.ini")) << c.label;
    } else {
      EXPECT_EQ(c.written, ReadBytes(dir / "my.ini")) << c.label;
      EXPECT_EQ(c.target, ReadBytes(dir / ("my" + TodayStamp() + ".ini")))
          << c.label;
      // Goes between the two inputs to match the order expected from Names().
      names.insert(names.begin() + 1, "my" + TodayStamp() + ".ini");
    }
    EXPECT_EQ(names, dir.Names()) << c.label;
  }
}

TEST(WindowlessProgram, EmptyArgumentsAreCounted) {
  const std::string kTarget = "[s]\r\nk=1\r\n";
  const std::string kChanges = "[s]\tk\t2\r\n";
  const std::string kWrong = "Falsche Syntax\n";
  // Dropping empty arguments would turn several of these into valid calls: "", "my.ini",
  // "werte.ini" would become a normal run that writes. Counted as they stand, an empty one in the
  // first three places is wrong syntax. After "-t" in third place the fourth no longer matters, so
  // that case runs as a test and logs its change without saving it.
  ExpectCases({
      {"empty first", {"", "my.ini", "werte.ini"}, kTarget, kChanges, 2,
       kWrong, kUsage, ""},
      {"empty first of two", {"", "my.ini"}, kTarget, kChanges, 2, kWrong,
       kUsage, ""},
      {"empty second", {"my.ini", "", "werte.ini"}, kTarget, kChanges, 2,
       kWrong, kUsage, ""},
      {"empty second of two", {"my.ini", ""}, kTarget, kChanges, 2, kWrong,
       kUsage, ""},
      {"empty third", {"my.ini", "werte.ini", ""}, kTarget, kChanges, 2,
       kWrong, kUsage, ""},
      {"empty third before -t", {"my.ini", "werte.ini", "", "-t"}, kTarget,
       kChanges, 2, kWrong, kUsage, ""},
      {"an empty fourth is ignored", {"my.ini", "werte.ini", "-t", ""},
       kTarget, kChanges, 0,
       kTestNotice + Counts(2, 1) + "M: k=2\n-- Ende --\n", "", ""},
      {"two empty arguments", {"", ""}, kTarget, kChanges, 2, kWrong, kUsage,
       ""},
  });
}

TEST(WindowlessProgram, ANulByteIsAReadFailure) {
  // The length is given because a string built from the literal alone would end at its first NUL.
  // The two lines before take 10 bytes and "blob=a" takes 6, so the NUL is at offset 16, counted
  // from 0, and the whole is 29 bytes long.
  const std::string kNulTarget("[s]\r\nk=1\r\nblob=a\0b\r\nafter=1\r\n", 29);
  // The first record takes 9 bytes and "[s]", TAB, "x", TAB another 6, which puts the NUL at
  // offset 15 of 18 bytes.
  const std::string kNulChanges("[s]\tk\t2\r\n[s]\tx\t\0\r\n", 18);
  const std::string kNulReason =
      " (ab 0 gez\xC3\xA4hlt): keine Textdatei\n";
  // The target is read before the change list. A NUL in the target therefore leaves no count in
  // the log, while one in the change list comes after "Zeilen in my.ini = 2". Test mode refuses
  // the same files with the same reason, so a trial run foretells the failure of the real one.
  ExpectCases({
      {"in the target", {"my.ini", "werte.ini"}, kNulTarget, "[s]\tk\t2\r\n",
       1, "Datei @/my.ini kann nicht gelesen werden\n",
       "zeilomat: @/my.ini: ein NUL-Byte an Stelle 16" + kNulReason, ""},
      {"in the target, test mode", {"my.ini", "werte.ini", "-t"}, kNulTarget,
       "[s]\tk\t2\r\n", 1,
       kTestNotice + "Datei @/my.ini kann nicht gelesen werden\n",
       "zeilomat: @/my.ini: ein NUL-Byte an Stelle 16" + kNulReason, ""},
      {"at the target's very start", {"my.ini", "werte.ini"},
       std::string("\0", 1), "[s]\tk\t2\r\n", 1,
       "Datei @/my.ini kann nicht gelesen werden\n",
       "zeilomat: @/my.ini: ein NUL-Byte an Stelle 0" + kNulReason, ""},
      {"in the change list", {"my.ini", "werte.ini"}, "[s]\r\nk=1\r\n",
       kNulChanges, 1,
       "Zeilen in my.ini = 2\nDatei @/werte.ini kann nicht gelesen werden\n",
       "zeilomat: @/werte.ini: ein NUL-Byte an Stelle 15" + kNulReason, ""},
      {"in the change list, test mode", {"my.ini", "werte.ini", "-t"},
       "[s]\r\nk=1\r\n", kNulChanges, 1,
       kTestNotice +
           "Zeilen in my.ini = 2\nDatei @/werte.ini kann nicht gelesen "
           "werden\n",
       "zeilomat: @/werte.ini: ein NUL-Byte an Stelle 15" + kNulReason, ""},
  });
}

TEST(WindowlessProgram, AByteOrderMarkAtTheStartIsNoPartOfTheFirstLine) {
  const std::vector<std::string> kRun = {"my.ini", "werte.ini"};
  ExpectCases({
      {"before a section", kRun, kMark + "[s]\nk=1\n", "[s]\tk\t2\n", 0,
       Counts(2, 1) + "M: k=2\n-- Ende --\n", "",
       kMark + "[s]\n# k=1\nk=2\n"},
      {"before a first key line that is commented out", kRun,
       kMark + "A=1\r\n", "A\tA\t2\r\n", 0,
       Counts(1, 1) + "M: A=2\n-- Ende --\n", "",
       kMark + "# A=1\r\nA=2\r\n"},
      {"before a line that gets one added under it", kRun, kMark + "[s]",
       "[s]\tk\t2", 0, Counts(1, 1) + "A: k=2\n-- Ende --\n", "",
       kMark + "[s]\r\nk=2\r\n"},
      {"the mark only", kRun, kMark, "[s]\tk\t2\r\n", 0,
       Counts(0, 1) + "-- Ende --\n",
       "zeilomat: @/werte.ini:1: der Anker \"[s]\" steht in keiner Zeile; "
       "die Zeile \xC3\xA4ndert nichts\n",
       ""},
      {"in the change list", kRun, "[s]\r\n", kMark + "[s]\tk\t2\r\n", 0,
       Counts(1, 1) + "A: k=2\n-- Ende --\n", "", "[s]\r\nk=2\r\n"},
      {"the change list's mark only", kRun, "[s]\r\n", kMark, 0,
       Counts(1, 0) + "-- Ende --\n", "", ""},
      {"in both, test mode", {"my.ini", "werte.ini", "-t"},
       kMark + "[s]\r\n", kMark + "[s]\tk\t2\r\n", 0,
       kTestNotice + Counts(1, 1) + "A: k=2\n-- Ende --\n", "", ""},
      // Only at the very start: elsewhere the bytes belong to their line.
      {"on a later line", kRun, "[s]\r\n" + kMark + "k=1\r\n", "[s]\tk\t2\r\n",
       0, Counts(2, 1) + "A: k=2\n-- Ende --\n", "",
       "[s]\r\nk=2\r\n" + kMark + "k=1\r\n"},
  });
}

TEST(WindowlessProgram, APipeIsNoRegularFile) {
  TempDir dir;
  WriteBytes(dir / "my.ini", "[s]\r\nk=1\r\n");
  // Nothing ever writes to this named pipe. Opening it for reading in the usual way would wait for
  // a writer, so the expected refusal also means that the program does not hang on it.
  ASSERT_EQ(0, mkfifo((dir / "fifo").c_str(), 0644));
  const std::string kNotRegular = ": keine gew\xC3\xB6hnliche Datei\n";
  struct PipeCase {
    const char* label;
    std::vector<std::string> arguments;
    // Words placed in front of the program and its arguments. For `sh -c` the words after the
    // script become "$0" and "$@", so the script starts the program with its own arguments and the
    // output of printf as its input. The doubled backslashes leave \t and \n for printf to turn
    // into a TAB and a line feed.
    std::vector<std::string> wrapper;
    std::string out;
    std::string err;
  };
  // The shell gives the program a pipe as standard input.
  const std::vector<std::string> kPiped = {
      "/bin/sh", "-c", "printf '[s]\\tk\\t2\\n' | \"$0\" \"$@\""};
  // Both names of standard input are tried, and messages show an absolute path as given while
  // "fifo" gets the folder in front. As a change list the pipe is refused after the target's
  // count, as a target before any count.
  const PipeCase kCases[] = {
      {"/dev/stdin, a pipe, as change list", {"my.ini", "/dev/stdin"}, kPiped,
       "Zeilen in my.ini = 2\nDatei /dev/stdin kann nicht ge\xC3\xB6"
       "ffnet werden\n",
       "zeilomat: /dev/stdin" + kNotRegular},
      {"/proc/self/fd/0, a pipe, as change list",
       {"my.ini", "/proc/self/fd/0"}, kPiped,
       "Zeilen in my.ini = 2\nDatei /proc/self/fd/0 kann nicht ge\xC3\xB6"
       "ffnet werden\n",
       "zeilomat: /proc/self/fd/0" + kNotRegular},
      {"/dev/stdin, a pipe, as target", {"/dev/stdin", "my.ini"}, kPiped,
       "Datei /dev/stdin kann nicht ge\xC3\xB6" "ffnet werden\n",
       "zeilomat: /dev/stdin" + kNotRegular},
      {"a named pipe as change list", {"my.ini", "fifo"}, {},
       "Zeilen in my.ini = 2\nDatei " + (dir / "fifo") +
           " kann nicht ge\xC3\xB6" "ffnet werden\n",
       "zeilomat: " + (dir / "fifo") + kNotRegular},
  };
  // All cases share the folder, as a refused pipe must leave it unchanged; the last two checks
  // confirm that after each run.
  for (const PipeCase& c : kCases) {
    Finish result = RunProgram({.arguments = c.arguments,
                                .directory = dir.path(),
                                .wrapper = c.wrapper});
    EXPECT_EQ(1, result.exit_code) << c.label;
    EXPECT_EQ(c.out, result.out) << c.label;
    EXPECT_EQ(c.err, result.err) << c.label;
    EXPECT_EQ("[s]\r\nk=1\r\n", ReadBytes(dir / "my.ini")) << c.label;
    EXPECT_EQ((std::vector<std::string>{"fifo", "my.ini"}), dir.Names())
        << c.label;
  }
}

// Records that cannot do what they say, each on a line of its own.
const std::string kMixedTarget =
    "[client]\r\nuser=a\r\n[mysqld]\r\nport=3306\r\n";
const std::string kMixedChanges =
    "[client]\tport\t3307\r\n"    // found under [mysqld]
    "[nowhere]\tk\t1\r\n"         // no such anchor
    "\r\n"                        // skipped, yet counted
    "[client]\tk#x\t1\r\n"        // "#" in the key
    "[client]\t k\t1\r\n"         // a blank at its start
    "[client]\tuser\tb\r\n"       // found under its anchor: no warning
    "[client]\tx=y\t1\r\n"        // "=" in the key
    "[client]\tk\x01\t1\r\n"      // a control character at its end
    "[mysqld]\tport\t3307\r\n";   // the line the first record made
const std::string kMixedLog =
    Counts(4, 9) +
    "M: port=3307\nA: k#x=1\nA:  k=1\nM: user=b\nA: x=y=1\nA: k\\x01=1\n"
    "-- Ende --\n";
const std::string kMixedWritten =
    "[client]\r\nk\x01=1\r\nx=y=1\r\n k=1\r\nk#x=1\r\n# user=a\r\nuser=b\r\n"
    "[mysqld]\r\n# port=3306\r\nport=3307\r\n";
std::string NeverFound(const std::string& line, const std::string& key) {
  return "zeilomat: @/werte.ini:" + line + ": der Schl\xC3\xBCssel \"" + key +
         "\" wird nie gefunden (\"#\" oder \"=\" darin oder ein Leer- oder "
         "Steuerzeichen am Rand): jeder Lauf f\xC3\xBCgt ihn neu ein\n";
}
const std::string kMixedWarnings =
    "zeilomat: @/werte.ini:1: der Schl\xC3\xBCssel \"port\" steht erst unter "
    "[mysqld], nach dem Abschnitt des Ankers; die Zeile wirkt dort\n"
    "zeilomat: @/werte.ini:2: der Anker \"[nowhere]\" steht in keiner Zeile; "
    "die Zeile \xC3\xA4ndert nichts\n" +
    NeverFound("4", "k#x") + NeverFound("5", " k") + NeverFound("7", "x=y") +
    NeverFound("8", "k\\x01");

// A key is looked for from its anchor to the end of the file, not just to the next header. A hit
// beyond a header is still changed, but with a warning, since the record probably meant another
// section. A line that is commented out is not a hit, which is why repeated changes to one key
// pile up comments above the newest value.
TEST(WindowlessProgram, RecordsThatCannotDoWhatTheySayAreNamed) {
  // In the third case "n=1" is added under [a]. Records 2 and 3 then reach y under [b] from [a]
  // and from x, and both are warned about; record 4 starts at [b] and is not. What remains is y=1,
  // y=2 and y=3 as comments above y=4. In the last case "[c]=1" does not count as a header: m is
  // found behind it from [y] without a warning.
  ExpectCases({
      {"each kind", {"my.ini", "werte.ini"}, kMixedTarget, kMixedChanges, 0,
       kMixedLog, kMixedWarnings, kMixedWritten},
      {"each kind, test mode", {"my.ini", "werte.ini", "-t"}, kMixedTarget,
       kMixedChanges, 0, kTestNotice + kMixedLog, kMixedWarnings, ""},
      // The first header after the anchor decides, wherever the lines that
      // earlier records added stand.
      {"added lines before the header", {"my.ini", "werte.ini"},
       "[a]\r\nx=1\r\n[b]\r\ny=1\r\n",
       "[a]\tn\t1\r\n[a]\ty\t2\r\nx\ty\t3\r\n[b]\ty\t4\r\n", 0,
       Counts(4, 4) + "A: n=1\nM: y=2\nM: y=3\nM: y=4\n-- Ende --\n",
       "zeilomat: @/werte.ini:2: der Schl\xC3\xBCssel \"y\" steht erst unter "
       "[b], nach dem Abschnitt des Ankers; die Zeile wirkt dort\n"
       "zeilomat: @/werte.ini:3: der Schl\xC3\xBCssel \"y\" steht erst unter "
       "[b], nach dem Abschnitt des Ankers; die Zeile wirkt dort\n",
       "[a]\r\nn=1\r\nx=1\r\n[b]\r\n# y=1\r\n# y=2\r\n# y=3\r\ny=4\r\n"},
      {"a key added under its anchor is found there", {"my.ini", "werte.ini"},
       "[a]\r\n[b]\r\nk=1\r\n", "[a]\tn\t1\r\n[a]\tn\t2\r\n[b]\tk\t1\r\n", 0,
       Counts(3, 3) + "A: n=1\nM: n=2\n-- Ende --\n", "",
       "[a]\r\n# n=1\r\nn=2\r\n[b]\r\nk=1\r\n"},
      {"a commented header is none; a header with a comment is one",
       {"my.ini", "werte.ini"},
       "[a]\r\n# [x]\r\n[y] # z\r\nk=1\r\n[c]=1\r\nm=1\r\n",
       "[a]\tk\t2\r\n[y]\tm\t2\r\n", 0,
       Counts(6, 2) + "M: k=2\nM: m=2\n-- Ende --\n",
       "zeilomat: @/werte.ini:1: der Schl\xC3\xBCssel \"k\" steht erst unter "
       "[y], nach dem Abschnitt des Ankers; die Zeile wirkt dort\n",
       "[a]\r\n# [x]\r\n[y] # z\r\n# k=1\r\nk=2\r\n[c]=1\r\n# m=1\r\nm=2\r\n"},
  });
}

TEST(WindowlessProgram, WarningsComeBeforeTheReasonOfAFailedWrite) {
  TempDir dir;
  const std::string target = "[Net]\n" + std::string(3000, '#');
  WriteBytes(dir / "my.ini", target);
  WriteBytes(dir / "werte.ini", "[Net]\tPort\t81\n[Web]\tPort\t80\n");
  // The second record has no anchor in the target and the write fails on 3006 bytes against a
  // limit of 2000, so one run yields both kinds of message. The warning must come first and must
  // not be lost because the write failed.
  Finish result = RunProgram({.arguments = {"my.ini", "werte.ini"},
                              .directory = dir.path(),
                              .file_size_limit = 2000});
  EXPECT_EQ(1, result.exit_code);
  EXPECT_EQ(Counts(2, 2) + "A: Port=81\n", result.out);
  EXPECT_EQ("zeilomat: " + (dir / "werte.ini") +
                ":2: der Anker \"[Web]\" steht in keiner Zeile; die Zeile "
                "\xC3\xA4ndert nichts\n"
                "zeilomat: " + (dir / "my.ini") +
                ": File too large\nStream-Write-Fehler.\n",
            result.err);
  EXPECT_EQ(target, ReadBytes(dir / "my.ini"));
}

// In a folder that programs read whole, the backup's name ends in "~",
// which they skip, and the warning names it; a backup of the day without
// it, made before, stays the day's, and the warning says it is still read.
TEST(WindowlessProgram, ABackupInAFolderReadWholeIsNamed) {
  const std::string folder = "conf.d";
  const std::string backup = "my" + TodayStamp() + ".ini";
  struct FolderCase {
    const char* label;
    std::string folder;  // its name
    std::vector<std::string> arguments;
    std::string changes;
    std::string planted;  // under the day's name without "~", or empty
    std::string err;      // "@" for the folder
    std::vector<std::string> names;  // besides my.ini and werte.ini
  };
  const std::string kWarning = "zeilomat: @/my.ini: der Ordner endet auf "
                               "\".d\": die Sicherung ";
  const FolderCase kCases[] = {
      {"written", folder, {"my.ini", "werte.ini"}, "[s]\tk\t2\n", "",
       kWarning + "hei\xC3\x9Ft @/" + backup +
           "~, mit \"~\" am Ende, das Programme \xC3\xBC" "berspringen, die "
           "den Ordner ganz lesen\n",
       {backup + "~"}},
      {"test mode", folder, {"my.ini", "werte.ini", "-t"}, "[s]\tk\t2\n", "",
       kWarning + "hei\xC3\x9Ft @/" + backup +
           "~, mit \"~\" am Ende, das Programme \xC3\xBC" "berspringen, die "
           "den Ordner ganz lesen\n",
       {}},
      {"a backup of the day without the mark", folder,
       {"my.ini", "werte.ini"}, "[s]\tk\t2\n", "earlier\n",
       kWarning + "dieses Tages, @/" + backup +
           ", hat kein \"~\" am Ende; ein Programm, das den Ordner ganz "
           "liest, liest sie mit\n",
       {backup}},
      {"nothing to write", folder, {"my.ini", "werte.ini"}, "[s]\tk\t1\n", "",
       "", {}},
      {"a name that only holds .d", "conf.d.old",
       {"my.ini", "werte.ini"}, "[s]\tk\t2\n", "", "", {backup}},
  };
  for (const FolderCase& c : kCases) {
    TempDir place;
    const std::string at = place / c.folder;
    std::filesystem::create_directory(at);
    WriteBytes(at + "/my.ini", "[s]\nk=1\n");
    WriteBytes(at + "/werte.ini", c.changes);
    if (!c.planted.empty()) WriteBytes(at + "/" + backup, c.planted);
    Finish result = RunProgram({.arguments = c.arguments, .directory = at});
    EXPECT_EQ(0, result.exit_code) << c.label;
    EXPECT_EQ(InFolder(c.err, at), result.err) << c.label;
    std::vector<std::string> names = c.names;
    names.push_back("my.ini");
    names.push_back("werte.ini");
    std::sort(names.begin(), names.end());
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(at))
      found.push_back(entry.path().filename());
    std::sort(found.begin(), found.end());
    EXPECT_EQ(names, found) << c.label;
    if (!c.names.empty()) {
      EXPECT_EQ(c.planted.empty() ? "[s]\nk=1\n" : c.planted,
                ReadBytes(at + "/" + c.names[0]))
          << c.label;
    }
  }
}

// With a window the same warnings go to standard error; the automatic run
// ends by itself.
TEST(ProgramOnDisplay, RecordsThatCannotDoWhatTheySayAreNamed) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no display";
  TempDir dir;
  WriteBytes(dir / "my.ini", kMixedTarget);
  WriteBytes(dir / "werte.ini", kMixedChanges);
  // Log, warnings and written file are compared with the same constants as in the windowless test,
  // so the two ways of running cannot drift apart unnoticed. The hang limit ends the test if the
  // window should stay open.
  Finish result = RunProgram({.arguments = {"my.ini", "werte.ini"},
                              .directory = dir.path(),
                              .hang_seconds = 60,
                              .with_display = true});
  EXPECT_FALSE(result.hung);
  EXPECT_EQ(0, result.exit_code);
  EXPECT_EQ(kMixedLog, result.out);
  EXPECT_EQ(InFolder(kMixedWarnings, dir.path()), result.err);
  EXPECT_EQ(kMixedWritten, ReadBytes(dir / "my.ini"));
}

// With a window, an empty first or second argument is wrong syntax and an
// empty third the manual mode: either way the window waits and nothing is
// read or written. The program is ended after a few seconds.
TEST(ProgramOnDisplay, EmptyArgumentsAreCounted) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no display";
  struct WindowCase {
    std::vector<std::string> arguments;
    // Standard output up to the moment the program is ended. It also labels the checks, so the
    // third case shows as an empty label.
    std::string out;
  };
  const WindowCase kCases[] = {
      {{"", "my.ini", "werte.ini"}, "Falsche Syntax\n"},
      {{"my.ini", "", "werte.ini"}, "Falsche Syntax\n"},
      {{"my.ini", "werte.ini", ""}, ""},
  };
  for (const WindowCase& c : kCases) {
    TempDir dir;
    WriteBytes(dir / "my.ini", "[s]\r\nk=1\r\n");
    WriteBytes(dir / "werte.ini", "[s]\tk\t2\r\n");
    // Ended after five seconds, well before the hang limit of sixty. The signal checked below
    // therefore shows that the program was still waiting at that time; had it finished by itself,
    // no SIGKILL would be reported. Since SIGKILL leaves no chance to empty a buffer, "Falsche
    // Syntax" must have been written out before. Unlike the windowless run, this one prints no
    // usage line on standard error.
    Finish result = RunProgram({.arguments = c.arguments,
                                .directory = dir.path(),
                                .kill_after_microseconds = 5000000,
                                .hang_seconds = 60,
                                .with_display = true});
    EXPECT_EQ(SIGKILL, result.signal) << c.out;
    EXPECT_EQ(c.out, result.out) << c.out;
    EXPECT_EQ("", result.err) << c.out;
    EXPECT_EQ("[s]\r\nk=1\r\n", ReadBytes(dir / "my.ini")) << c.out;
    EXPECT_EQ((std::vector<std::string>{"my.ini", "werte.ini"}), dir.Names());
  }
}

}  // namespace
