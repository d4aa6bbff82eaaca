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

const std::string kOutputFailed =
    "Protokoll konnte nicht vollst\xC3\xA4ndig auf die Standardausgabe "
    "geschrieben werden\n";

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
    EXPECT_EQ(c.written ? "[Net]\r\nName=M\xFCller\r\n# Port=80\r\nPort=81\r\n" : kTarget,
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
  EXPECT_EQ("Datei " + (dir / "my.ini") + " kann nicht ge\xC3\xB6" "ffnet werden\n",
            result.out);
  EXPECT_EQ("zeilomat: " + (dir / "my.ini") + ": No such file or directory\n",
            result.err);
}

TEST(WindowlessProgram, FailedWriteReportsOnStandardErrorAndKeepsTarget) {
  TempDir dir;
  const std::string target(3000, '#');
  WriteBytes(dir / "my.ini", "[Net]\n" + target);
  WriteBytes(dir / "werte.ini", "[Net]\tPort\t81\n");
  Finish result = RunProgram({.arguments = {"my.ini", "werte.ini"},
                              .directory = dir.path(),
                              .file_size_limit = 2000});
  EXPECT_EQ(1, result.exit_code);
  EXPECT_EQ("Zeilen in my.ini = 2\nZeilen in werte.ini = 1\n\nA: Port=81\n",
            result.out);
  EXPECT_EQ("zeilomat: " + (dir / "my.ini") +
                ": File too large\nStream-Write-Fehler.\n",
            result.err);
  EXPECT_EQ("[Net]\n" + target, ReadBytes(dir / "my.ini"));
  EXPECT_EQ((std::vector<std::string>{"my.ini", "werte.ini"}), dir.Names());
}

TEST(WindowlessProgram, LogComesBeforeTheErrorInOneStream) {
  TempDir dir;
  WriteBytes(dir / "my.ini", "[Net]\n" + std::string(3000, '#'));
  WriteBytes(dir / "werte.ini", "[Net]\tPort\t81\n");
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
    if (size_t at = err.find('@'); at != std::string::npos)
      err.replace(at, 1, dir.path());
    EXPECT_EQ(c.exit_code, result.exit_code) << c.label;
    EXPECT_EQ(err, result.err) << c.label;
    EXPECT_EQ(c.written ? kWritten : kTarget, ReadBytes(dir / "my.ini"))
        << c.label;
    std::vector<std::string> names = {"my.ini", "werte.ini"};
    if (c.written) {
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
  ASSERT_EQ(0, chmod(dir.path().c_str(), 0755));
  ASSERT_EQ(0, chmod((dir / kFolder + "/my.ini").c_str(), 0666));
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

TEST(WindowlessProgram, ControlCharactersShowOnlyOnATerminal) {
  struct Case {
    const char* label;
    Output output;
    std::string changed_line;
  };
  const Case kCases[] = {
      {"terminal", Output::kTerminal,
       "M: Port=1^[]0;T^GX\\u009BY\\u009DZ^?W\tV\xE2\x80\xBA\n"},
      {"pipe", Output::kPipe,
       "M: Port=1\x1B]0;T\aX\xC2\x9BY\xC2\x9DZ\x7FW\tV\xE2\x80\xBA\n"},
  };
  for (const Case& c : kCases) {
    TempDir dir;
    WriteBytes(dir / "my.ini", "[Net]\nPort=80\n");
    // ESC and BEL, C1 in UTF-8, a Windows-1252 byte read as C1, DEL, TAB,
    // and a Windows-1252 byte that is printable.
    WriteBytes(dir / "werte.ini",
               "[Net]\tPort\t1\x1B]0;T\aX\xC2\x9BY\x9DZ\x7FW\tV\x9B\n");
    Finish result = RunProgram({.arguments = {"my.ini", "werte.ini"},
                                .directory = dir.path(),
                                .output = c.output});
    EXPECT_EQ(0, result.exit_code) << c.label;
    EXPECT_EQ("Zeilen in my.ini = 2\nZeilen in werte.ini = 1\n\n" +
                  c.changed_line + "-- Ende --\n",
              result.out)
        << c.label;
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
      // A first argument beginning with "--" is an option; a file of such
      // a name is given as "./--help".
      {{"--help", "werte.ini"}, 2, "Falsche Syntax\n",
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
    EXPECT_FALSE(result.hung) << c.argument;
    EXPECT_EQ(0, result.exit_code) << c.argument;
    EXPECT_EQ(0u, result.out.find(c.start)) << c.argument;
    EXPECT_EQ("", result.err) << c.argument;
  }
}

}  // namespace
