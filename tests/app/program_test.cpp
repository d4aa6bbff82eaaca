#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/program.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::Finish;
using testing_support::ReadBytes;
using testing_support::RunProgram;
using testing_support::TempDir;
using testing_support::WriteBytes;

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
      {"manual runs once", {"my.ini", "werte.ini", "go"}, 0, kRunLog, "", true},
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
  EXPECT_EQ("", result.err);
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
  EXPECT_EQ("Stream-Write-Fehler.\n", result.err);
  EXPECT_EQ("[Net]\n" + target, ReadBytes(dir / "my.ini"));
  EXPECT_EQ((std::vector<std::string>{"my.ini", "werte.ini"}), dir.Names());
}

}  // namespace
