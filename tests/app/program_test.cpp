#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/program.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::Finish;
using testing_support::Output;
using testing_support::ReadBytes;
using testing_support::RunProgram;
using testing_support::TempDir;
using testing_support::TodayStamp;
using testing_support::WriteBytes;

// Expected on standard error as the last text of a run, after a usage line or a reason, because
// the loss of the log is reported once the run itself is over.
const std::string kOutputFailed =
    "Protokoll konnte nicht vollst\xC3\xA4ndig auf die Standardausgabe "
    "geschrieben werden\n";

// Shorthand for runs that need nothing but arguments and a folder. Relative names such as "my.ini"
// are resolved against that folder, which is why expected messages show the full path although the
// argument was short.
Finish Zeilomat(const std::vector<std::string>& arguments, const TempDir& dir) {
  return RunProgram({.arguments = arguments, .directory = dir.path()});
}

TEST(WindowlessProgram, EachModeGivesItsOutputFilesAndExitCode) {
  const char* kTarget = "[Net]\nPort=80\n";
  const char* kChanges = "[Net]\tPort\t81\n[Net]\tName\tM\xFCller\n";
  const std::string kRunLog =
      "Zeilen in my.ini = 2\nZeilen in werte.ini = 2\n\nM: Port=81\n"
      "A: Name=M\xC3\xBCller\n-- Ende --\n";
  struct Case {
    const char* label;
    std::vector<std::string> arguments;
    int exit_code;
    std::string out;
    std::string err;
    bool written;
  };
  const Case kCases[] = {
      {"no arguments", {}, 2, "Falsche Syntax\n",
       "Aufruf: zeilomat MY.INI WERTE.INI [-t]\n", false},
      {"one argument", {"my.ini"}, 2, "Falsche Syntax\n",
       "Aufruf: zeilomat MY.INI WERTE.INI [-t]\n", false},
      {"automatic", {"my.ini", "werte.ini"}, 0, kRunLog, "", true},
      {"another third argument is wrong syntax", {"my.ini", "werte.ini", "go"},
       2, "Falsche Syntax\n", "Aufruf: zeilomat MY.INI WERTE.INI [-t]\n",
       false},
      {"test mode", {"my.ini", "werte.ini", "-t"}, 0,
       "Test-Modus: es werden keine \xC3\x84nderungen geschrieben !\n\n" + kRunLog, "",
       false},
  };
  for (const Case& c : kCases) {
    TempDir dir;
    WriteBytes(dir / "my.ini", kTarget);
    WriteBytes(dir / "werte.ini", kChanges);
    Finish result = Zeilomat(c.arguments, dir);
    EXPECT_EQ(c.exit_code, result.exit_code) << c.label;
    EXPECT_EQ(c.out, result.out) << c.label;
    EXPECT_EQ(c.err, result.err) << c.label;
    EXPECT_EQ(c.written ? "[Net]\nName=M\xFCller\n# Port=80\nPort=81\n" : kTarget,
              ReadBytes(dir / "my.ini"))
        << c.label;
    EXPECT_EQ(c.written ? 3u : 2u, dir.Names().size()) << c.label;
  }
}

TEST(WindowlessProgram, MissingTargetStopsWithExitCodeOne) {
  TempDir dir;
  WriteBytes(dir / "werte.ini", "[Net]\tPort\t81\n");
  Finish result = Zeilomat({"my.ini", "werte.ini"}, dir);
  EXPECT_EQ(1, result.exit_code);
  // The literal is split after \xB6 because a hex escape takes in every hex digit that follows,
  // and the two letters "ff" would become part of it. The log names the file that failed; the
  // cause in the system's words goes to standard error.
  EXPECT_EQ("Datei " + (dir / "my.ini") + " kann nicht ge\xC3\xB6" "ffnet werden\n",
            result.out);
  EXPECT_EQ("zeilomat: " + (dir / "my.ini") + ": No such file or directory\n",
            result.err);
}

TEST(WindowlessProgram, FailedWriteReportsOnStandardErrorAndKeepsTarget) {
  TempDir dir;
  // With its header line the target has 3006 bytes, so any full rewrite passes the limit of 2000
  // set for the program. The test process writes the file itself before the launch.
  const std::string target(3000, '#');
  WriteBytes(dir / "my.ini", "[Net]\n" + target);
  WriteBytes(dir / "werte.ini", "[Net]\tPort\t81\n");
  Finish result = RunProgram({.arguments = {"my.ini", "werte.ini"},
                              .directory = dir.path(),
                              .file_size_limit = 2000});
  EXPECT_EQ(1, result.exit_code);
  // The change is logged before the write is tried, so "A: Port=81" shows although nothing was
  // saved. The missing "-- Ende --" is what tells a reader of the log that the run did not finish.
  EXPECT_EQ("Zeilen in my.ini = 2\nZeilen in werte.ini = 1\n\nA: Port=81\n",
            result.out);
  EXPECT_EQ("zeilomat: " + (dir / "my.ini") +
                ": File too large\nStream-Write-Fehler.\n",
            result.err);
  EXPECT_EQ("[Net]\n" + target, ReadBytes(dir / "my.ini"));
  // Neither a backup nor a half-written file may stay behind after the failed write.
  EXPECT_EQ((std::vector<std::string>{"my.ini", "werte.ini"}), dir.Names());
}

TEST(WindowlessProgram, LogComesBeforeTheErrorInOneStream) {
  TempDir dir;
  WriteBytes(dir / "my.ini", "[Net]\n" + std::string(3000, '#'));
  WriteBytes(dir / "werte.ini", "[Net]\tPort\t81\n");
  // Both outputs share one stream here, so the comparison also fixes their order: log text held in
  // a buffer until exit would arrive after the error and fail the test.
  Finish result = RunProgram({.arguments = {"my.ini", "werte.ini"},
                              .directory = dir.path(),
                              .file_size_limit = 2000,
                              .output = Output::kWithErrors});
  EXPECT_EQ(1, result.exit_code);
  EXPECT_EQ(
      "Zeilen in my.ini = 2\nZeilen in werte.ini = 1\n\nA: Port=81\n"
      "zeilomat: " + (dir / "my.ini") + ": File too large\n"
      "Stream-Write-Fehler.\n",
      result.out);
}

// An output that is full or closed must not stop the file work. Exit code 3 stands for a run that
// would otherwise have ended with 0, as in the two completed runs and the test mode; a run that
// fails with 1 or 2 keeps that code and merely gains the extra message.
TEST(WindowlessProgram, OutputThatFailsIsReportedAndTheRunGoesOn) {
  const std::string kTarget = "[Net]\r\nPort=80\r\n";
  const std::string kWritten = "[Net]\r\n# Port=80\r\nPort=81\r\n";
  struct Case {
    const char* label;
    Output output;
    std::vector<std::string> arguments;
    int exit_code;
    std::string err;
    bool written;
  };
  const Case kCases[] = {
      {"full, run completes", Output::kFull, {"my.ini", "werte.ini"}, 3,
       kOutputFailed, true},
      {"closed, run completes", Output::kClosed, {"my.ini", "werte.ini"}, 3,
       kOutputFailed, true},
      {"full, test mode", Output::kFull, {"my.ini", "werte.ini", "-t"}, 3,
       kOutputFailed, false},
      {"closed, run stops early", Output::kClosed, {"my.ini", "none.ini"}, 1,
       "zeilomat: @/none.ini: No such file or directory\n" + kOutputFailed,
       false},
      {"full, wrong syntax", Output::kFull, {"my.ini"}, 2,
       "Aufruf: zeilomat MY.INI WERTE.INI [-t]\n" + kOutputFailed, false},
  };
  for (const Case& c : kCases) {
    TempDir dir;
    WriteBytes(dir / "my.ini", kTarget);
    WriteBytes(dir / "werte.ini", "[Net]\tPort\t81\n");
    Finish result = RunProgram({.arguments = c.arguments,
                                .directory = dir.path(),
                                .output = c.output});
    std::string err = c.err;
    // One replacement is enough, as no expected text here holds more than one "@". The folder's
    // path is not known until the case runs, so the table cannot contain it.
    if (size_t at = err.find('@'); at != std::string::npos)
      err.replace(at, 1, dir.path());
    EXPECT_EQ(c.exit_code, result.exit_code) << c.label;
    EXPECT_EQ(err, result.err) << c.label;
    EXPECT_EQ(c.written ? kWritten : kTarget, ReadBytes(dir / "my.ini"))
        << c.label;
    std::vector<std::string> names = {"my.ini", "werte.ini"};
    if (c.written) {
      // The backup is placed between the two inputs, where Names() is expected to list it; the
      // next line relies on that position when it reads names[1].
      names.insert(names.begin() + 1, "my" + TodayStamp() + ".ini");
      EXPECT_EQ(kTarget, ReadBytes(dir / names[1])) << c.label;
    }
    EXPECT_EQ(names, dir.Names()) << c.label;
  }
}

TEST(WindowlessProgram, LineBreaksInAPathStayOnTheirLine) {
  // As an unprivileged user the target may be changed but no file may be
  // made beside it, so the run ends with an error text naming the path;
  // the reason's line shows the path the same way.
  struct Case {
    const char* label;
    const char* target;
    std::string out;  // standard output and standard error together
  };
  // A line feed and a carriage return inside a folder name. Printed raw they would break one
  // message into several lines, so the expected text shows them as a backslash with "n" or "r".
  const std::string kFolder = "a\nb\rc";
  TempDir dir;
  const std::string shown = dir.path() + "/a\\nb\\rc";
  const Case kCases[] = {
      {"missing target", "none.ini",
       "Datei " + shown + "/none.ini kann nicht ge\xC3\xB6" "ffnet werden\n"
       "zeilomat: " + shown + "/none.ini: No such file or directory\n"},
      {"target that cannot be replaced", "my.ini",
       "Zeilen in my.ini = 2\nZeilen in werte.ini = 1\n\nM: Port=81\n"
       "zeilomat: " + shown + "/my.ini: Permission denied\n"
       "Datei " + shown + "/my.ini kann nicht erstellt werden.\n"},
  };
  std::filesystem::create_directory(dir / kFolder);
  WriteBytes(dir / kFolder + "/my.ini", "[Net]\nPort=80\n");
  WriteBytes(dir / "werte.ini", "[Net]\tPort\t81\n");
  // Mode 0755 lets another user pass through the folder without creating files in it, and 0666
  // below lets that user open the target for writing. Together they make the replacement fail, not
  // the opening.
  ASSERT_EQ(0, chmod(dir.path().c_str(), 0755));
  ASSERT_EQ(0, chmod((dir / kFolder + "/my.ini").c_str(), 0666));
  // Both cases share one folder because neither run may change it; the bytes of my.ini are checked
  // once after the loop.
  for (const Case& c : kCases) {
    Finish result =
        RunProgram({.arguments = {kFolder + "/" + c.target, "werte.ini"},
                    .directory = dir.path(),
                    .as_nobody = true,
                    .output = Output::kWithErrors});
    EXPECT_EQ(1, result.exit_code) << c.label;
    EXPECT_EQ(c.out, result.out) << c.label;
  }
  EXPECT_EQ("[Net]\nPort=80\n", ReadBytes(dir / kFolder + "/my.ini"));
}

TEST(WindowlessProgram, ControlCharactersShowEscapedOnATerminalAndAPipe) {
  // ESC and BEL, other C0, C1 in UTF-8 and as Windows-1252 bytes left
  // undefined, DEL, TAB, a Windows-1252 byte that is printable, a no-break
  // space in UTF-8 and a backslash.
  const std::string kControls =
      "\x1B]0;T\aX\x01\x1F" "A\xC2\x80\xC2\x9B\xC2\x9F" "B\x81\x8D\x8F\x90\x9D"
      "C\x7FW\tV\x9B\xC2\xA0\\";
  const std::string kShown =
      "\\x1b]0;T\\x07X\\x01\\x1f" "A\\x80\\x9b\\x9f" "B\\x81\\x8d\\x8f\\x90\\x9d"
      "C\\x7fW\tV\xE2\x80\xBA\xC2\xA0\\";
  const Output kOutputs[] = {Output::kWithErrors, Output::kTerminal};
  for (Output output : kOutputs) {
    const char* label = output == Output::kTerminal ? "terminal" : "pipe";
    TempDir dir;
    const std::string folder = "f" + kControls;
    std::filesystem::create_directory(dir / folder);
    WriteBytes(dir / folder + "/my.ini", "[Net]\nPort=80\n");
    // A log line, a warning and, for a target that is missing, a log line
    // and a reason, each with the controls in it.
    WriteBytes(dir / folder + "/werte.ini",
               "[Net]\tPort\t1" + kControls +
                   "\n[N\x1B[2J\xC2\x9B\x9D\x7F]\tKey\tv\n");
    const std::string shown_folder = dir.path() + "/f" + kShown;
    struct Case {
      const char* target;
      int exit_code;
      std::string out;  // standard output and standard error together
    };
    const Case kCases[] = {
        {"my.ini", 0,
         "Zeilen in my.ini = 2\nZeilen in werte.ini = 2\n\nM: Port=1" +
             kShown + "\n-- Ende --\nzeilomat: " + shown_folder +
             "/werte.ini:2: der Anker \"[N\\x1b[2J\\x9b\\x9d\\x7f]\" steht "
             "in keiner Zeile; die Zeile \xC3\xA4ndert nichts\n"},
        {"none.ini", 1,
         "Datei " + shown_folder + "/none.ini kann nicht ge\xC3\xB6" "ffnet "
         "werden\nzeilomat: " + shown_folder +
             "/none.ini: No such file or directory\n"},
    };
    for (const Case& c : kCases) {
      Finish result = RunProgram(
          {.arguments = {folder + "/" + c.target, folder + "/werte.ini"},
           .directory = dir.path(),
           .output = output});
      EXPECT_EQ(c.exit_code, result.exit_code) << label << " " << c.target;
      EXPECT_EQ(c.out, result.out) << label << " " << c.target;
    }
  }
}

TEST(WindowlessProgram, HelpAndVersionAloneAnswerAndOtherwiseRunAsBefore) {
  TempDir dir;
  WriteBytes(dir / "--help", "[Net]\nPort=80\n");
  WriteBytes(dir / "werte.ini", "[Net]\tPort\t80\n");
  Finish help = Zeilomat({"--help"}, dir);
  EXPECT_EQ(0, help.exit_code);
  EXPECT_EQ("", help.err);
  EXPECT_EQ(0u, help.out.find("Aufruf: zeilomat MY.INI WERTE.INI [-t]\n"));
  for (const char* line :
       {"\n  0  ", "\n  1  ", "\n  2  ",
        "\nLauf, der nichts schreibt); jedes andere ist falsche Syntax.\n",
        "\nsteht der Grund in einer Zeile \"zeilomat: DATEI: GRUND\" auf der\n",
        "\n  3  das Protokoll konnte nicht vollst\xC3\xA4ndig auf die "
        "Standardausgabe\n"})
    EXPECT_NE(std::string::npos, help.out.find(line)) << line;
  EXPECT_TRUE(help.out.ends_with("\nAlles Weitere: man zeilomat\n"));

  const std::string kRunLog =
      "Zeilen in my.ini = 2\nZeilen in werte.ini = 1\n\n-- Ende --\n";
  struct Case {
    std::vector<std::string> arguments;
    int exit_code;
    std::string out;
    std::string err;
  };
  const Case kCases[] = {
      {{"-h"}, 0, help.out, ""},
      // An empty argument counts: these are two, the first or second empty.
      {{"", "--help"}, 2, "Falsche Syntax\n",
       "Aufruf: zeilomat MY.INI WERTE.INI [-t]\n"},
      {{"--help", ""}, 2, "Falsche Syntax\n",
       "Aufruf: zeilomat MY.INI WERTE.INI [-t]\n"},
      {{"--version"}, 0, "zeilomat " ZEILOMAT_VERSION "\n", ""},
      {{"--Help"}, 2, "Falsche Syntax\n",
       "Aufruf: zeilomat MY.INI WERTE.INI [-t]\n"},
      // A first argument that begins with "--" is an option, never a path.
      {{"--help", "werte.ini"}, 2, "Falsche Syntax\n",
       "Aufruf: zeilomat MY.INI WERTE.INI [-t]\n"},
      {{"--json.ini", "werte.ini"}, 2, "Falsche Syntax\n",
       "Aufruf: zeilomat MY.INI WERTE.INI [-t]\n"},
      {{"./--help", "werte.ini"}, 0, kRunLog, ""},
      {{"./--help", "werte.ini", "-t", "--version"}, 0,
       "Test-Modus: es werden keine \xC3\x84nderungen geschrieben !\n\n" +
           kRunLog,
       ""},
      {{"./--help", "werte.ini", "--version"}, 2, "Falsche Syntax\n",
       "Aufruf: zeilomat MY.INI WERTE.INI [-t]\n"},
  };
  for (const Case& c : kCases) {
    Finish result = Zeilomat(c.arguments, dir);
    EXPECT_EQ(c.exit_code, result.exit_code) << c.arguments[0];
    EXPECT_EQ(c.out, result.out) << c.arguments[0];
    EXPECT_EQ(c.err, result.err) << c.arguments[0];
  }
  EXPECT_EQ((std::vector<std::string>{"--help", "werte.ini"}), dir.Names());
}

TEST(ProgramOnDisplay, HelpAndVersionOpenNoWindow) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no display";
  struct Case {
    const char* argument;
    // The text the output must begin with; the rest of the help is not compared here.
    const char* start;
  };
  const Case kCases[] = {{"--help", "Aufruf: zeilomat MY.INI WERTE.INI [-t]\n"},
                         {"-h", "Aufruf: zeilomat MY.INI WERTE.INI [-t]\n"},
                         {"--version", "zeilomat " ZEILOMAT_VERSION "\n"}};
  for (const Case& c : kCases) {
    TempDir dir;
    // A window would wait for a user until the hang watch ends it.
    Finish result = RunProgram({.arguments = {c.argument},
                                .directory = dir.path(),
                                .hang_seconds = 60,
                                .with_display = true});
    // Checked apart from the exit code so that a window left waiting is told from a wrong answer.
    EXPECT_FALSE(result.hung) << c.argument;
    EXPECT_EQ(0, result.exit_code) << c.argument;
    EXPECT_EQ(0u, result.out.find(c.start)) << c.argument;
    EXPECT_EQ("", result.err) << c.argument;
  }
}

}  // namespace
