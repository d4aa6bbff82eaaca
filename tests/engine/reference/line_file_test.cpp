#include "tests/support/reference/line_file.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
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

TEST(JoinLines, EndsEveryLineWithTheLineEndItIsGiven) {
  EXPECT_EQ("a\r\nb\r\n", JoinLines(SplitLines("a\nb"), "\r\n"));
  EXPECT_EQ("a\nb\n", JoinLines(SplitLines("a\r\nb"), "\n"));
  EXPECT_EQ("\r\n", JoinLines(SplitLines("\n"), "\r\n"));
  EXPECT_EQ("", JoinLines(WorkingLines(), "\n"));
}

// LF when LF breaks outnumber CR breaks (CR LF and a CR alone), or when
// there is no break and no byte-order mark; CR LF otherwise, ties included.
TEST(LineEndOf, CountsTheBreaksAsTheyAreCut) {
  using namespace std::string_view_literals;
  struct Case {
    std::string_view bytes;
    bool marked;
    const char* expected;
  };
  const Case kCases[] = {
      {"a\nb\n", false, "\n"},
      {"a\r\nb\r\n", false, "\r\n"},
      {"a\rb\r", false, "\r\n"},
      {"a\nb\r\nc\n", false, "\n"},        // one pasted CR LF line
      {"a\nb\r\n", false, "\r\n"},         // a tie
      {"a\nb\rc\r\n", false, "\r\n"},     // a CR alone counts as CR
      {"a\n\rb", false, "\r\n"},           // LF CR: one of each
      {"a\n\rb\n", false, "\n"},
      {"a", false, "\n"},                   // no break
      {"a", true, "\r\n"},                  // no break, after a mark
      {"", false, "\n"},
      {"", true, "\r\n"},
      {"a\r\n\0b\nc\nd\n"sv, false, "\r\n"},  // the NUL ends the text
  };
  for (const Case& c : kCases)
    EXPECT_EQ(c.expected, LineEndOf(c.bytes, c.marked))
        << '\'' << c.bytes << "' " << c.marked;
}

TEST(ReadLineFile, ReadsFileAndJoinLinesGivesItsBytesBack) {
  TempDir dir;
  files::PosixFileSystem file_system;
  WriteBytes(dir / "in.ini", "[Net]\nPort=80\n\xe4");
  WorkingLines lines = ReadLineFile(file_system, dir / "in.ini");
  EXPECT_EQ((std::vector<std::string>{"[Net]", "Port=80", "\xe4"}), AsVector(lines));
  EXPECT_EQ("[Net]\nPort=80\n\xe4\n", JoinLines(lines, "\n"));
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
