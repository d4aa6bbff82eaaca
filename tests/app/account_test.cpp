#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/support/program.h"
#include "tests/support/temp_dir.h"

namespace {

using nlohmann::json;
using testing_support::Finish;
using testing_support::Launch;
using testing_support::ReadBytes;
using testing_support::RunProgram;
using testing_support::TempDir;
using testing_support::TodayStamp;
using testing_support::WriteBytes;

const std::string kUsage = "Aufruf: zeilomat MY.INI WERTE.INI [-t]\n";

Finish Zeilomat(const std::vector<std::string>& arguments, const TempDir& dir) {
  return RunProgram({.arguments = arguments, .directory = dir.path()});
}

// `text` with each of `marks`' first texts replaced by its second.
std::string Marked(
    const std::string& text,
    const std::vector<std::pair<std::string, std::string>>& marks) {
  std::string out;
  for (size_t at = 0; at < text.size();) {
    bool replaced = false;
    for (const auto& [from, to] : marks) {
      if (text.compare(at, from.size(), from) == 0) {
        out.append(to);
        at += from.size();
        replaced = true;
        break;
      }
    }
    if (!replaced) out.push_back(text[at++]);
  }
  return out;
}

// The whole document of a run, byte for byte: every outcome, a found line
// that an earlier record inserted, the warnings of a record and of the
// file, bytes that are no UTF-8 and a control character in a value.
TEST(Account, IsOneLineOfJsonThatTellsEachRecord) {
  TempDir dir;
  WriteBytes(dir / "my.ini", "[Net]\nPort=80\n");
  WriteBytes(dir / "werte.ini",
             "[Net]\tPort\t81\n"
             "[X]\tk\t1\n"
             "\n"
             "[Net]\tK\xE4se\t\x1b[31m\n"
             "[Net]\tPort\t81\n");
  Finish result = Zeilomat({"--json", "my.ini", "werte.ini"}, dir);
  EXPECT_EQ(0, result.exit_code);
  const std::string backup = dir / ("my" + TodayStamp() + ".ini");
  EXPECT_EQ(
      "{\"format\":1,\"target\":\"my.ini\",\"change_list\":\"werte.ini\","
      "\"test_mode\":false,\"changed\":true,\"written\":true,"
      "\"backup\":\"" +
          backup +
          "\",\"day_backup\":null,"
          "\"line_ends\":\"LF\",\"records\":["
          "{\"line\":1,\"section\":\"[Net]\",\"key\":\"Port\",\"value\":\"81\","
          "\"outcome\":\"changed\",\"anchor_line\":1,\"anchor_inserted_by\":"
          "null,"
          "\"key_line\":2,\"key_inserted_by\":null,\"warnings\":[]},"
          "{\"line\":2,\"section\":\"[X]\",\"key\":\"k\",\"value\":\"1\","
          "\"outcome\":\"no_anchor\",\"anchor_line\":null,"
          "\"anchor_inserted_by\":null,\"key_line\":null,"
          "\"key_inserted_by\":null,\"warnings\":[{\"code\":\"no_anchor\","
          "\"text\":\"der Anker \\\"[X]\\\" steht in keiner Zeile; die Zeile "
          "\xC3\xA4ndert nichts\"}]},"
          "{\"line\":3,\"section\":\"\",\"key\":\"\",\"value\":\"\","
          "\"outcome\":\"skipped\",\"anchor_line\":null,"
          "\"anchor_inserted_by\":null,\"key_line\":null,"
          "\"key_inserted_by\":null,\"warnings\":[]},"
          "{\"line\":4,\"section\":\"[Net]\",\"key\":\"K\\udce4se\","
          "\"value\":\"\\u001b[31m\",\"outcome\":\"added\",\"anchor_line\":1,"
          "\"anchor_inserted_by\":null,\"key_line\":null,"
          "\"key_inserted_by\":null,\"warnings\":[]},"
          "{\"line\":5,\"section\":\"[Net]\",\"key\":\"Port\",\"value\":\"81\","
          "\"outcome\":\"same\",\"anchor_line\":1,\"anchor_inserted_by\":null,"
          "\"key_line\":null,\"key_inserted_by\":1,\"warnings\":[]}],"
          "\"warnings\":[],"
          "\"log\":[\"Zeilen in my.ini = 2\",\"Zeilen in werte.ini = 5\",\"\","
          "\"M: Port=81\",\"A: K\xC3\xA4se=\\\\x1b[31m\",\"-- Ende --\"],"
          "\"failure\":null}\n",
      result.out);
  EXPECT_EQ("zeilomat: " + (dir / "werte.ini") +
                ":2: der Anker \"[X]\" steht in keiner Zeile; die Zeile "
                "\xC3\xA4ndert nichts\n",
            result.err);
  EXPECT_EQ("[Net]\nK\xE4se=\x1b[31m\n# Port=80\nPort=81\n",
            ReadBytes(dir / "my.ini"));
}

// What the other fields say: test mode, nothing to change, the day's
// backup kept, the ".d" folder's warning of the file, "--diff" with the
// texts or without them past the bound.
TEST(Account, TellsTestModeBackupsWarningsOfTheFileAndTheTexts) {
  TempDir dir;
  std::filesystem::create_directory(dir / "conf.d");
  const std::string big(1 << 20, 'x');
  struct Case {
    const char* label;
    std::vector<std::string> arguments;
    std::string target;
    std::string changes;
    std::string expected;  // the fields compared, as JSON
  };
  const Case kCases[] = {
      {"test mode",
       {"--json", "my.ini", "werte.ini", "-t"},
       "[N]\nk=1\n",
       "[N]\tk\t2\n",
       R"({"test_mode":true,"changed":true,"written":false,"backup":null,
           "day_backup":null,"log":["Test-Modus: es werden keine )"
       "\xC3\x84"
       R"(nderungen geschrieben !","","Zeilen in my.ini = 2",
           "Zeilen in werte.ini = 1","","M: k=2","-- Ende --"]})"},
      {"nothing to change",
       {"--json", "my.ini", "werte.ini"},
       "[N]\nk=2\n",
       "[N]\tk\t2\n",
       R"({"changed":false,"written":false,"backup":null,"day_backup":null,
           "warnings":[]})"},
      {"a folder read whole",
       {"--json", "conf.d/a.ini", "werte.ini"},
       "[N]\nk=1\n",
       "[N]\tk\t2\n",
       R"({"changed":true,"written":true,"warnings":[
           {"code":"backup_skipped","text":"der Ordner endet auf \".d\": )"
       R"(die Sicherung hei\u00dft {dir}/conf.d/a_{day}.ini~, mit \"~\" am Ende, )"
       R"(das Programme \u00fcberspringen, die den Ordner ganz lesen"}]})"},
      {"texts",
       {"--json", "--diff", "my.ini", "werte.ini", "-t"},
       "[N]\r\nk=1\r\n",
       "[N]\tk\t2\n",
       R"({"before":"[N]\r\nk=1\r\n","after":"[N]\r\n# k=1\r\nk=2\r\n",
           "line_ends":"CRLF"})"},
      {"texts past the bound",
       {"--json", "--diff", "my.ini", "werte.ini", "-t"},
       "[N]\nk=1\n" + big,
       "[N]\tk\t2\n",
       R"({"diff_omitted":true})"},
  };
  for (const Case& c : kCases) {
    std::string target = c.arguments[c.arguments[1] == "--diff" ? 2 : 1];
    WriteBytes(dir / target, c.target);
    WriteBytes(dir / "werte.ini", c.changes);
    Finish result = Zeilomat(c.arguments, dir);
    EXPECT_EQ(0, result.exit_code) << c.label;
    json document = json::parse(result.out);
    json expected =
        json::parse(Marked(c.expected, {{"{dir}", dir.path()},
                                        {"{day}", TodayStamp().substr(1)}}));
    for (const auto& [field, value] : expected.items())
      EXPECT_EQ(value, document[field]) << c.label << ": " << field;
    EXPECT_FALSE(document.contains("before") &&
                 document.contains("diff_omitted"))
        << c.label;
  }

  // The first run of the day that writes makes the day's backup; the
  // second keeps it.
  const std::string backup = dir / ("my" + TodayStamp() + ".ini");
  for (int run = 0; run < 2; ++run) {
    WriteBytes(dir / "my.ini", "[N]\nk=1\n");
    json document =
        json::parse(Zeilomat({"--json", "my.ini", "werte.ini"}, dir).out);
    EXPECT_EQ(run == 0 ? json(backup) : json(nullptr), document["backup"]);
    EXPECT_EQ(run == 1 ? json(backup) : json(nullptr), document["day_backup"]);
  }
}

// A run that stops: the document says why, with the log up to there, and
// the exit code is the run's; wrong syntax writes no document at all.
TEST(Account, TellsAFailureAndWritesNothingOnWrongSyntax) {
  TempDir dir;
  ASSERT_EQ(0, chmod(dir.path().c_str(), 0755));
  WriteBytes(dir / "my.ini", "[N]\nk=1\n");
  ASSERT_EQ(0, chmod((dir / "my.ini").c_str(), 0666));
  Finish missing = Zeilomat({"--json", "my.ini", "werte.ini"}, dir);
  EXPECT_EQ(1, missing.exit_code);
  json document = json::parse(missing.out);
  EXPECT_EQ(json::parse("{\"path\":\"" + (dir / "werte.ini") +
                        "\",\"reason\":\"No such file or directory\"}"),
            document["failure"]);
  EXPECT_EQ(
      json::parse("[\"Zeilen in my.ini = 2\",\"Datei " + (dir / "werte.ini") +
                  " kann nicht ge\xC3\xB6"
                  "ffnet werden\"]"),
      document["log"]);
  EXPECT_EQ(json::array(), document["records"]);
  EXPECT_EQ(nullptr, document["line_ends"]);
  EXPECT_EQ(
      "zeilomat: " + (dir / "werte.ini") + ": No such file or directory\n",
      missing.err);

  if (geteuid() == 0) {
    // The folder is root's: nobody may open the file but make no backup.
    WriteBytes(dir / "werte.ini", "[N]\tk\t2\n");
    Finish failed = RunProgram({.arguments = {"--json", "my.ini", "werte.ini"},
                                .directory = dir.path(),
                                .as_nobody = true});
    EXPECT_EQ(1, failed.exit_code);
    json written = json::parse(failed.out);
    EXPECT_EQ(true, written["changed"]);
    EXPECT_EQ(false, written["written"]);
    EXPECT_EQ("changed", written["records"][0]["outcome"]);
    EXPECT_EQ(dir / "my.ini", written["failure"]["path"]);
    EXPECT_EQ("Permission denied", written["failure"]["reason"]);
    EXPECT_EQ("zeilomat: " + (dir / "my.ini") + ": Permission denied\n",
              failed.err);
    EXPECT_EQ("[N]\nk=1\n", ReadBytes(dir / "my.ini"));
  }

  const std::vector<std::string> kWrong[] = {
      {"--json"},
      {"--json", "my.ini"},
      {"--json", "my.ini", "werte.ini", "-x"},
      {"--json", "--diff"},
      {"--json", "--verbose", "my.ini", "werte.ini"},
      {"--json", "--help", "werte.ini"},
      {"--json", "", "werte.ini"},
  };
  for (const std::vector<std::string>& arguments : kWrong) {
    Finish result = Zeilomat(arguments, dir);
    EXPECT_EQ(2, result.exit_code) << arguments.size();
    EXPECT_EQ("", result.out) << arguments.size();
    EXPECT_EQ(kUsage, result.err) << arguments.size();
  }
  EXPECT_EQ("[N]\nk=1\n", ReadBytes(dir / "my.ini"));
}

// A file whose name begins with "--" is given as "./--name".
TEST(Account, ReadsAFileNamedLikeAnOptionGivenWithItsFolder) {
  TempDir dir;
  WriteBytes(dir / "--json", "[N]\nk=1\n");
  WriteBytes(dir / "werte.ini", "[N]\tk\t1\n");
  Finish result = Zeilomat({"--json", "./--json", "werte.ini"}, dir);
  EXPECT_EQ(0, result.exit_code);
  EXPECT_EQ("./--json", json::parse(result.out)["target"]);
}

// The files patterns name, the program's backups in every form left out,
// and a folder that cannot be listed named with its reason.
TEST(Matches, NameTheFilesOfEachPatternWithoutTheBackups) {
  TempDir dir;
  const std::string day = TodayStamp();
  std::vector<std::string> names = {"a.ini", "b.ini", "conf.d/20-mem.ini"};
  for (const char* end : {".ini", "_01.ini", ".ini~"})
    names.push_back(std::string("a").append(day).append(end));
  for (const char* end : {".ini~", "_02.ini~"})
    names.push_back(std::string("conf.d/20-mem").append(day).append(end));
  for (const std::string& name : names) {
    std::filesystem::create_directories(
        std::filesystem::path(dir / name).parent_path());
    WriteBytes(dir / name, "");
  }
  Finish result = Zeilomat({"--json", "--match", "*.ini", dir / "conf.d/*",
                            "none/*.ini", "./--x.ini"},
                           dir);
  EXPECT_EQ(1, result.exit_code);
  EXPECT_EQ(
      "{\"format\":1,\"matches\":["
      "{\"pattern\":\"*.ini\",\"paths\":[\"@/a.ini\",\"@/b.ini\"],"
      "\"left_out\":[\"@/a#.ini\",\"@/a#_01.ini\"],\"failure\":null},"
      "{\"pattern\":\"@/conf.d/*\",\"paths\":[\"@/conf.d/20-mem.ini\"],"
      "\"left_out\":[\"@/conf.d/20-mem#.ini~\","
      "\"@/conf.d/20-mem#_02.ini~\"],\"failure\":null},"
      "{\"pattern\":\"none/*.ini\",\"paths\":[],\"left_out\":[],"
      "\"failure\":{\"path\":\"@/none\","
      "\"reason\":\"No such file or directory\"}},"
      "{\"pattern\":\"./--x.ini\",\"paths\":[\"@/--x.ini\"],"
      "\"left_out\":[],\"failure\":null}]}\n",
      Marked(result.out, {{dir.path(), "@"}, {day, "#"}}));
  EXPECT_EQ("zeilomat: " + (dir / "none") + ": No such file or directory\n",
            result.err);
  Finish none = Zeilomat({"--json", "--match"}, dir);
  EXPECT_EQ(2, none.exit_code);
  EXPECT_EQ("", none.out);
  EXPECT_EQ(kUsage, none.err);
}

TEST(ListCheck, NamesTheLinesARunWouldSkipOrApplyOtherwise) {
  TempDir dir;
  WriteBytes(dir / "werte.ini", "[N]\tk\t1\n[N] k 1\n[N]\tK\xE4se#\t1\n");
  Finish result = Zeilomat({"--json", "--check", "werte.ini"}, dir);
  EXPECT_EQ(0, result.exit_code);
  EXPECT_EQ(
      "{\"format\":1,\"change_list\":\"werte.ini\",\"problems\":["
      "{\"line\":2,\"code\":\"no_tab\",\"text\":\"kein TAB zwischen Anker, "
      "Schl\xC3\xBCssel und Wert (Leerzeichen statt TAB?): die Zeile wird "
      "\xC3\xBC"
      "bersprungen\"},"
      "{\"line\":3,\"code\":\"key_never_found\",\"text\":\"der "
      "Schl\xC3\xBCssel \\\"K\xC3\xA4se#\\\" wird nie gefunden (\\\"#\\\" oder "
      "\\\"=\\\" darin oder ein Leer- oder Steuerzeichen am Rand): jeder Lauf "
      "f\xC3\xBCgt ihn neu ein\"}],\"failure\":null}\n",
      result.out);
  EXPECT_EQ("", result.err);

  Finish missing = Zeilomat({"--json", "--check", "none.ini"}, dir);
  EXPECT_EQ(1, missing.exit_code);
  EXPECT_EQ("No such file or directory",
            json::parse(missing.out)["failure"]["reason"]);
  for (const std::vector<std::string>& arguments :
       std::vector<std::vector<std::string>>{{"--json", "--check"},
                                             {"--json", "--check", "a", "b"}}) {
    Finish wrong = Zeilomat(arguments, dir);
    EXPECT_EQ(2, wrong.exit_code);
    EXPECT_EQ("", wrong.out);
    EXPECT_EQ(kUsage, wrong.err);
  }
}

}  // namespace
