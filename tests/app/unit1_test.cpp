#include "app/Unit1.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/headless/headless_toolkit.h"
#include "platform/posix/posix_file_system.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace app {
namespace {

using testing_support::ReadBytes;
using testing_support::TempDir;
using testing_support::WriteBytes;

const platform::FixedClock kMay17({2024, 5, 17});

class TForm1Test : public ::testing::Test {
 protected:
  TForm1* Create(std::vector<std::string> arguments) {
    copy_ = std::tmpfile();
    return application_.CreateForm<TForm1>(
        Environment{std::move(arguments), dir_.path(), files_, kMay17, copy_});
  }
  // What went to the log's copy (standard output in the program).
  std::string Copy() {
    std::fflush(copy_);
    std::rewind(copy_);
    std::string text;
    for (int c; (c = std::fgetc(copy_)) != EOF;) text += static_cast<char>(c);
    return text;
  }
  void TearDown() override {
    if (copy_) std::fclose(copy_);
  }

  TempDir dir_;
  platform::PosixFileSystem files_;
  platform::HeadlessToolkit toolkit_;
  platform::TApplication application_{toolkit_};
  std::FILE* copy_ = nullptr;
};

TEST_F(TForm1Test, ShowsWhatTheCommandLineSays) {
  struct Case {
    const char* label;
    std::vector<std::string> arguments;
    std::string label1;
    std::string label2;
    bool start_visible;
    std::string log;
  };
  const std::string dir = dir_.path();
  const Case kCases[] = {
      {"wrong syntax", {"my.ini"}, "Pfad: my.ini", "Pfad: werte.ini", false,
       "Falsche Syntax\n"},
      {"manual", {"a&b.ini", "werte.ini", "x"}, dir + "/a&b.ini",
       dir + "/werte.ini", true, ""},
      {"test mode", {"my.ini", "werte.ini", "-t"}, dir + "/my.ini",
       dir + "/werte.ini", true,
       "Test-Modus: es werden keine \xC4nderungen geschrieben !\n\n"},
      {"an argument too long", {"my.ini", std::string(4096, 'w'), "-t"},
       "Pfad: my.ini", "Pfad: werte.ini", false,
       "Argument 2 ist zu lang: ein Pfad darf h\xF6"
       "chstens 4095 Byte lang sein\n"},
  };
  for (const Case& c : kCases) {
    platform::TApplication application(toolkit_);
    std::FILE* copy = std::tmpfile();
    TForm1* form = application.CreateForm<TForm1>(
        Environment{c.arguments, dir, files_, kMay17, copy});
    std::fclose(copy);
    EXPECT_EQ(c.label1, form->Label1->caption()) << c.label;
    EXPECT_EQ(c.label2, form->Label2->caption()) << c.label;
    EXPECT_EQ(c.start_visible, form->Button2->visible()) << c.label;
    EXPECT_EQ(c.log, form->Memo1->Text()) << c.label;
  }
}

TEST_F(TForm1Test, EveryClickIsAFurtherRunOnTheFileAsLeft) {
  WriteBytes(dir_ / "my.ini", "[Net]\n");
  WriteBytes(dir_ / "werte.ini", "[Net]\tPort\t81\n[Net]\tHost\tb\n");
  TForm1* form = Create({"my.ini", "werte.ini", "go"});
  application_.Run();
  form->Button2->Click();
  WriteBytes(dir_ / "werte.ini", "[Net]\tPort\t82\n");
  form->Button2->Click();
  const std::string log =
      "Zeilen in my.ini = 1\nZeilen in werte.ini = 2\n\nA: Port=81\nA: Host=b\n-- Ende --\n"
      "Zeilen in my.ini = 3\nZeilen in werte.ini = 1\n\nM: Port=82\n-- Ende --\n";
  EXPECT_EQ(log, form->Memo1->Text());
  EXPECT_EQ(log, Copy());
  EXPECT_EQ("[Net]\r\nHost=b\r\n# Port=81\r\nPort=82\r\n", ReadBytes(dir_ / "my.ini"));
  EXPECT_EQ("[Net]\n", ReadBytes(dir_ / "my_2024-05-17.ini"));
  EXPECT_FALSE(application_.terminated());

  form->Memo1->OnDblClick();
  EXPECT_EQ("", form->Memo1->Text());
  form->Button2->Click();
  EXPECT_EQ("Zeilen in my.ini = 4\nZeilen in werte.ini = 1\n\n-- Ende --\n",
            form->Memo1->Text());
}

TEST_F(TForm1Test, AutomaticRunEndsTheProgramOnlyWhenItCompletes) {
  TForm1* failing = Create({"my.ini", "werte.ini"});
  application_.Run();
  EXPECT_FALSE(application_.terminated());
  EXPECT_FALSE(failing->last_run_completed());
  EXPECT_EQ("Datei " + (dir_ / "my.ini") + " kann nicht ge\xF6" "ffnet werden\n",
            failing->Memo1->Text());
  EXPECT_EQ("Datei " + (dir_ / "my.ini") + " kann nicht ge\xC3\xB6" "ffnet werden\n",
            Copy());

  WriteBytes(dir_ / "my.ini", "[Net]\n");
  WriteBytes(dir_ / "werte.ini", "");
  platform::TApplication application(toolkit_);
  std::FILE* copy = std::tmpfile();
  TForm1* form = application.CreateForm<TForm1>(
      Environment{{"my.ini", "werte.ini"}, dir_.path(), files_, kMay17, copy});
  application.Run();
  std::fclose(copy);
  EXPECT_TRUE(application.terminated());
  EXPECT_TRUE(form->last_run_completed());
}

TEST_F(TForm1Test, FailedWriteGoesToErrorDisplayAndWindowStaysUsable) {
  WriteBytes(dir_ / "my.ini", "[Net]\n");
  WriteBytes(dir_ / "werte.ini", "[Net]\tPort\t" + std::string(5000, '8') + "\n");
  std::string outcome = testing_support::RunInChild({.file_size_limit = 1000}, [&] {
    TForm1* form = Create({"my.ini", "werte.ini", "go"});
    application_.Run();
    application_.Dispatch([form] { form->Button2->Click(); });
    std::string errors;
    for (const std::string& error : toolkit_.errors()) errors += error + "|";
    return form->Memo1->Text().substr(0, 50) + "|" + errors +
           (form->Button2->visible() ? "shown" : "hidden");
  });
  EXPECT_EQ("Zeilen in my.ini = 1\nZeilen in werte.ini = 1\n\nA: P|"
            "Stream-Write-Fehler.|shown",
            outcome);
  EXPECT_EQ("[Net]\n", ReadBytes(dir_ / "my.ini"));
}

}  // namespace
}  // namespace app
