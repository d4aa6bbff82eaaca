/*
 * Checks how ReadCommandLine turns an argument list, a base folder and a window flag into
 * settings, log lines and the state of the paths and the Start button. Two tables of rows run
 * through ExpectModes, one with a window and one without, since the flag changes which third
 * arguments are accepted. The length test has its own rows and loop: it probes paths around 4095
 * bytes, where a refusal must look like wrong syntax in everything but its message.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace app {
namespace {

// The log text is Latin-1, where C4 is a capital A umlaut; the escape ends by itself because n is
// no hex digit. The CR LF belongs to the expected line.
const std::string kNotice =
    "Test-Modus: es werden keine \xC4nderungen geschrieben !\r\n";

struct ModeCase {
  const char* label;
  std::vector<std::string> arguments;
  // Rows fill this in the order target, change list, AutoRun, TestMode; an empty pair of braces
  // expects the default settings.
  engine::RunSettings expected;
  bool show_paths;
  bool hide_start;
  std::vector<std::string> log_lines;
};

// Uses EXPECT, not ASSERT, so a failing row does not stop the later ones; the label tells which
// row failed.
void ExpectModes(const std::vector<ModeCase>& cases, bool with_window) {
  for (const ModeCase& c : cases) {
    CommandLine result = ReadCommandLine(c.arguments, "/conf", with_window);
    EXPECT_EQ(c.expected.TargetPath, result.settings.TargetPath) << c.label;
    EXPECT_EQ(c.expected.ChangeListPath, result.settings.ChangeListPath) << c.label;
    EXPECT_EQ(c.expected.AutoRun, result.settings.AutoRun) << c.label;
    EXPECT_EQ(c.expected.TestMode, result.settings.TestMode) << c.label;
    EXPECT_EQ(c.show_paths, result.show_paths()) << c.label;
    // Wrong syntax is exactly the command line that shows no paths.
    EXPECT_EQ(!c.show_paths, result.wrong_syntax) << c.label;
    EXPECT_EQ(c.hide_start, result.hide_start()) << c.label;
    EXPECT_EQ(c.log_lines, result.log_lines) << c.label;
  }
}

// With a window, two arguments run automatically and a third, even an empty one, makes the run
// manual; only exactly "-t" there turns on test mode. An empty first or second argument is wrong
// syntax. Relative paths are joined to /conf and then normalized: "../x/my.ini" becomes /x/my.ini,
// and the double slash in "/etc//werte.ini" collapses.
TEST(ReadCommandLine, ChoosesModeFromArguments) {
  ExpectModes({
      {"none", {}, {}, false, true, {"Falsche Syntax"}},
      {"one", {"my.ini"}, {}, false, true, {"Falsche Syntax"}},
      {"empty first", {"", "my.ini", "werte.ini"}, {}, false, true,
       {"Falsche Syntax"}},
      {"empty first of two", {"", "werte.ini"}, {}, false, true,
       {"Falsche Syntax"}},
      {"empty second", {"my.ini", "", "werte.ini"}, {}, false, true,
       {"Falsche Syntax"}},
      {"empty second of two", {"my.ini", ""}, {}, false, true,
       {"Falsche Syntax"}},
      {"empty third is another third argument", {"my.ini", "werte.ini", ""},
       {"/conf/my.ini", "/conf/werte.ini", false, false}, true, false, {}},
      {"automatic", {"my.ini", "werte.ini"},
       {"/conf/my.ini", "/conf/werte.ini", true, false}, true, true, {}},
      {"relative with ..", {"../x/my.ini", "/etc//werte.ini"},
       {"/x/my.ini", "/etc/werte.ini", true, false}, true, true, {}},
      {"manual", {"my.ini", "werte.ini", "go"},
       {"/conf/my.ini", "/conf/werte.ini", false, false}, true, false, {}},
      {"test mode", {"my.ini", "werte.ini", "-t"},
       {"/conf/my.ini", "/conf/werte.ini", false, true}, true, false, {kNotice}},
      {"capital T is manual", {"my.ini", "werte.ini", "-T"},
       {"/conf/my.ini", "/conf/werte.ini", false, false}, true, false, {}},
      {"only the third counts", {"my.ini", "werte.ini", "x", "-t"},
       {"/conf/my.ini", "/conf/werte.ini", false, false}, true, false, {}},
      {"-t after an empty third argument", {"my.ini", "werte.ini", "", "-t"},
       {"/conf/my.ini", "/conf/werte.ini", false, false}, true, false, {}},
      {"-t with more", {"my.ini", "werte.ini", "-t "},
       {"/conf/my.ini", "/conf/werte.ini", false, false}, true, false, {}},
  }, /*with_window=*/true);
}

// Without a window nobody could press Start, so a third argument other than "-t" is wrong syntax
// instead of a manual run. The row with 5000 bytes fixes the order of the checks: its "go" is
// reported as wrong syntax, and no length refusal is logged.
TEST(ReadCommandLine, WithoutWindowTakesOnlyTestSwitchAsThird) {
  const std::vector<std::string> kWrong = {"Falsche Syntax"};
  ExpectModes({
      {"one", {"my.ini"}, {}, false, true, kWrong},
      {"automatic", {"my.ini", "werte.ini"},
       {"/conf/my.ini", "/conf/werte.ini", true, false}, true, true, {}},
      {"test mode", {"my.ini", "werte.ini", "-t"},
       {"/conf/my.ini", "/conf/werte.ini", false, true}, true, false, {kNotice}},
      {"empty first", {"", "my.ini", "werte.ini"}, {}, false, true, kWrong},
      {"empty second", {"my.ini", "", "werte.ini"}, {}, false, true, kWrong},
      {"empty second of two", {"my.ini", ""}, {}, false, true, kWrong},
      {"empty third", {"my.ini", "werte.ini", ""}, {}, false, true, kWrong},
      {"-t after an empty third argument", {"my.ini", "werte.ini", "", "-t"},
       {}, false, true, kWrong},
      {"after -t anything is ignored", {"my.ini", "werte.ini", "-t", "go"},
       {"/conf/my.ini", "/conf/werte.ini", false, true}, true, false, {kNotice}},
      {"an empty fourth is ignored", {"my.ini", "werte.ini", "-t", ""},
       {"/conf/my.ini", "/conf/werte.ini", false, true}, true, false, {kNotice}},
      {"an ordinary word", {"my.ini", "werte.ini", "go"}, {}, false, true, kWrong},
      {"capital T", {"my.ini", "werte.ini", "-T"}, {}, false, true, kWrong},
      {"--dry-run", {"my.ini", "werte.ini", "--dry-run"}, {}, false, true, kWrong},
      {"/t", {"my.ini", "werte.ini", "/t"}, {}, false, true, kWrong},
      {"test", {"my.ini", "werte.ini", "test"}, {}, false, true, kWrong},
      {"-t with more", {"my.ini", "werte.ini", "-t "}, {}, false, true, kWrong},
      {"only the third counts", {"my.ini", "werte.ini", "x", "-t"}, {}, false,
       true, kWrong},
      {"too long, yet wrong syntax first",
       {std::string(5000, 'a'), "werte.ini", "go"}, {}, false, true, kWrong},
  }, /*with_window=*/false);
}

TEST(ReadCommandLine, RefusesOverLongPaths) {
  const std::string long_name(4096, 'a');
  const std::string too_long_argument(4097, 'a');
  // One slash and 4094 letters make 4095 bytes, the longest path accepted; one more letter tips it
  // over.
  const std::string fits = "/" + std::string(4094, 'b');
  auto refusal = [](int n) {
    return "Argument " + std::to_string(n) +
           " ist zu lang: ein Pfad darf h\xF6" "chstens 4095 Byte lang sein";
  };
  struct Case {
    const char* label;
    std::vector<std::string> arguments;
    std::string target;
    std::string change_list;
    bool refused;  // then as with wrong syntax: no paths, no Start, no run
    std::vector<std::string> log_lines;
  };
  // Both the argument as typed and the path it resolves to must fit. "/c/" plus 4093 letters makes
  // 4096 bytes, so that row fails only after joining; the row ending in "/.." would resolve to a
  // short path but is refused for its 4101 typed bytes. With two bad arguments, both refusals are
  // logged, in argument order.
  const Case kCases[] = {
      {"absolute path just fits", {fits, "w"}, fits, "/c/w", false, {}},
      {"absolute path one byte over", {fits + "b", "w"}, "", "", true,
       {refusal(1)}},
      {"relative argument grows too long", {"w", long_name.substr(0, 4093)},
       "", "", true, {refusal(2)}},
      {"argument too long however it resolves",
       {"w", "/" + too_long_argument + "/.."}, "", "", true, {refusal(2)}},
      {"an argument of 4096 bytes", {"w", "/" + std::string(4095, 'c'), "x"},
       "", "", true, {refusal(2)}},
      {"manual test mode, both refused", {fits + "b", too_long_argument, "-t"},
       "", "", true, {refusal(1), refusal(2)}},
      {"automatic", {too_long_argument, "w"}, "", "", true, {refusal(1)}},
  };
  for (const Case& c : kCases) {
    CommandLine result = ReadCommandLine(c.arguments, "/c", true);
    EXPECT_EQ(c.target, result.settings.TargetPath) << c.label;
    EXPECT_EQ(c.change_list, result.settings.ChangeListPath) << c.label;
    EXPECT_EQ(c.log_lines, result.log_lines) << c.label;
    EXPECT_EQ(!c.refused, result.show_paths()) << c.label;
    EXPECT_EQ(c.refused, result.wrong_syntax) << c.label;
    // An accepted row with two arguments is an automatic run, which hides Start just as a refusal
    // does.
    const bool automatic = !c.refused && c.arguments.size() == 2;
    EXPECT_EQ(c.refused || automatic, result.hide_start()) << c.label;
    EXPECT_EQ(automatic, result.settings.AutoRun) << c.label;
    // Holds for the row with "-t" too: a refusal leaves test mode off, and its log lacks the
    // notice.
    EXPECT_FALSE(result.settings.TestMode) << c.label;
  }
}

}  // namespace
}  // namespace app
