/*
 * Checks how bytes become a list of lines and how the list becomes bytes again. Splitting accepts
 * CR LF, CR or LF as a break and joining writes CR LF after each line, so a round trip evens out
 * mixed breaks. The file tests run the same path from a file on disk.
 */
#include "tests/support/reference/line_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/posix/posix_file_system.h"
#include "platform/exception.h"
#include "tests/support/lines.h"
#include "tests/support/temp_dir.h"

namespace engine::reference {
namespace {

using testing_support::AsVector;
using testing_support::TempDir;
using testing_support::WriteBytes;

TEST(SplitLines, BreaksAtCrLfOrCrLfPair) {
  struct Case {
    std::string bytes;
    std::vector<std::string> expected;
  };
  // LF followed by CR is two breaks with an empty line between them. The text ends at the first
  // NUL, which also drops the line breaks behind it.
  const Case kCases[] = {
      {"a\r\nb", {"a", "b"}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\nb\n", {"a", "b"}},
      {"a\rb\r", {"a", "b"}},
      {"a\n\rb", {"a", "", "b"}},
      {"a\r\rb", {"a", "", "b"}},
      {"a\n\nb", {"a", "", "b"}},
      {"", {}},
      {"\r\n", {""}},
      {"\n\n", {"", ""}},
      {std::string("ab\0cd\r\nx", 8), {"ab"}},
      {std::string("\0abc", 4), {}},
      {"\xEF\xBB\xBFx=1\n", {"\xEF\xBB\xBFx=1"}},
      {"tail", {"tail"}},
  };
  for (const Case& c : kCases)
    EXPECT_EQ(c.expected, AsVector(SplitLines(c.bytes))) << '\'' << c.bytes << '\'';
}

TEST(JoinLines, EndsEveryLineWithCrLf) {
  EXPECT_EQ("a\r\nb\r\n", JoinLines(SplitLines("a\nb")));
  EXPECT_EQ("\r\n", JoinLines(SplitLines("\n")));
  EXPECT_EQ("", JoinLines(WorkingLines()));
}

TEST(ReadLineFile, ReadsFileAndJoinLinesGivesItsBytesBack) {
  TempDir dir;
  files::PosixFileSystem file_system;
  WriteBytes(dir / "in.ini", "[Net]\nPort=80\n\xe4");
  WorkingLines lines = ReadLineFile(file_system, dir / "in.ini");
  EXPECT_EQ((std::vector<std::string>{"[Net]", "Port=80", "\xe4"}), AsVector(lines));
  EXPECT_EQ("[Net]\r\nPort=80\r\n\xe4\r\n", JoinLines(lines));
}

TEST(ReadLineFile, MissingFileGivesOpenMessageWithPathAsPassed) {
  TempDir dir;
  files::PosixFileSystem file_system;
  // The %s must come back unchanged, so the path may not serve as a format string.
  std::string path = dir / "none%s.ini";
  try {
    ReadLineFile(file_system, path);
    FAIL() << "no error";
  } catch (const platform::Exception& e) {
    // The literal is split after \xF6 because the f that follows would be read as another hex
    // digit.
    EXPECT_EQ("Datei " + path + " kann nicht ge\xF6" "ffnet werden", e.what());
  }
}

}  // namespace
}  // namespace engine::reference
