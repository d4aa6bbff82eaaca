#include "app/Unit1.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "files/posix/posix_file_system.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"
#include "widgets/headless/headless_toolkit.h"

namespace app {
namespace {

using testing_support::ReadBytes;
using testing_support::StreamBytes;
using testing_support::TempDir;
using testing_support::WriteBytes;

// The date ends up in the backup's name, so a test can spell out "my_2024-05-17.ini" whatever day
// it runs.
const platform::FixedClock kMay17({2024, 5, 17});

// The headless toolkit, counting how often it is told to end its loop.
class QuitCountingToolkit : public widgets::HeadlessToolkit {
 public:
  using HeadlessToolkit::HeadlessToolkit;
  // The call is counted and not passed on to the base class.
  void Quit() override { ++quits; }
  int quits = 0;
};

class TForm1Test : public ::testing::Test {
 protected:
  // Call it at most once per test: it overwrites copy_ and reasons_, and TearDown closes just the
  // streams these point to at the end.
  TForm1* Create(std::vector<std::string> arguments, bool with_window = true) {
    copy_ = std::tmpfile();
    reasons_ = std::tmpfile();
    return application_.CreateForm<TForm1>(
        Environment{std::move(arguments), dir_.path(), file_system_, kMay17,
                    copy_, reasons_, with_window});
  }
  // What went to the log's copy (standard output in the program).
  std::string Copy() { return StreamBytes(copy_); }
  // What went to the reasons' stream (standard error in the program).
  std::string Reasons() { return StreamBytes(reasons_); }
  // What the error box showed (standard error in the program as well).
  std::string Errors() { return StreamBytes(errors_); }
  void TearDown() override {
    // Both streams are still null in a test that builds its form without Create or these members.
    if (copy_) std::fclose(copy_);
    if (reasons_) std::fclose(reasons_);
    std::fclose(errors_);
  }

  TempDir dir_;
  files::PosixFileSystem file_system_;
  // Must stay declared before toolkit_, as toolkit_ must before application_: members are
  // initialised in the order of declaration, and each of these is passed to the next.
  std::FILE* errors_ = std::tmpfile();
  QuitCountingToolkit toolkit_{errors_};
  widgets::TApplication application_{toolkit_};
  std::FILE* copy_ = nullptr;
  std::FILE* reasons_ = nullptr;
};

TEST_F(TForm1Test, ShowsWhatTheCommandLineSays) {
  struct Case {
    const char* label;
    std::vector<std::string> arguments;
    std::string label1;
    std::string label2;
    bool start_visible;
    std::string log;
    Outcome outcome;
  };
  const std::string dir = dir_.path();
  // No case calls Run, so what is checked is the state right after creation. With wrong syntax the
  // captions show the same "Pfad: " texts whatever was passed, even when the first argument is
  // empty. An accepted command line shows both paths joined to the folder. An empty third argument
  // counts as given and means a manual start. The argument of 4096 bytes is one longer than the
  // 4095 the message allows.
  const Case kCases[] = {
      {"wrong syntax", {"my.ini"}, "Pfad: my.ini", "Pfad: werte.ini", false,
       "Falsche Syntax\n", Outcome::kWrongSyntax},
      {"manual", {"a&b.ini", "werte.ini", "x"}, dir + "/a&b.ini",
       dir + "/werte.ini", true, "", Outcome::kNotRun},
      {"test mode", {"my.ini", "werte.ini", "-t"}, dir + "/my.ini",
       dir + "/werte.ini", true,
       "Test-Modus: es werden keine \xC4nderungen geschrieben !\n\n",
       Outcome::kNotRun},
      {"empty first", {"", "my.ini", "werte.ini"}, "Pfad: my.ini",
       "Pfad: werte.ini", false, "Falsche Syntax\n", Outcome::kWrongSyntax},
      {"empty second", {"my.ini", "", "werte.ini"}, "Pfad: my.ini",
       "Pfad: werte.ini", false, "Falsche Syntax\n", Outcome::kWrongSyntax},
      {"empty third: manual", {"my.ini", "werte.ini", ""}, dir + "/my.ini",
       dir + "/werte.ini", true, "", Outcome::kNotRun},
      {"an argument too long", {"my.ini", std::string(4096, 'w'), "-t"},
       "Pfad: my.ini", "Pfad: werte.ini", false,
       "Argument 2 ist zu lang: ein Pfad darf h\xF6"
       "chstens 4095 Byte lang sein\n",
       Outcome::kWrongSyntax},
  };
  for (const Case& c : kCases) {
    widgets::TApplication application(toolkit_);
    std::FILE* copy = std::tmpfile();
    TForm1* form = application.CreateForm<TForm1>(Environment{
        c.arguments, dir, file_system_, kMay17, copy, stderr, true});
    // The checks below just read the form's state; nothing after this line starts a run that would
    // log to the copy.
    std::fclose(copy);
    EXPECT_EQ(c.label1, form->Label1->caption()) << c.label;
    EXPECT_EQ(c.label2, form->Label2->caption()) << c.label;
    EXPECT_EQ(c.start_visible, form->Button2->visible()) << c.label;
    EXPECT_EQ(c.log, form->Memo1->Text()) << c.label;
    EXPECT_EQ(c.outcome, form->outcome()) << c.label;
  }
}

// With a window a third argument such as "go" means a manual start; without one it is wrong
// syntax. Both files exist and are readable, so the empty TargetPath and the single log line come
// from the arguments and not from a failed read.
TEST_F(TForm1Test, WithoutWindowAThirdArgumentOtherThanTestSwitchIsWrong) {
  WriteBytes(dir_ / "my.ini", "[Net]\n");
  WriteBytes(dir_ / "werte.ini", "[Net]\tPort\t81\n");
  TForm1* form = Create({"my.ini", "werte.ini", "go"}, /*with_window=*/false);
  application_.Run();
  EXPECT_EQ("Pfad: my.ini", form->Label1->caption());
  EXPECT_EQ("Pfad: werte.ini", form->Label2->caption());
  EXPECT_FALSE(form->Button2->visible());
  EXPECT_EQ(Outcome::kWrongSyntax, form->outcome());
  EXPECT_FALSE(form->settings().AutoRun);
  EXPECT_EQ("", form->settings().TargetPath);
  EXPECT_EQ("Falsche Syntax\n", form->Memo1->Text());
  EXPECT_EQ("Falsche Syntax\n", Copy());
  EXPECT_EQ("", Reasons());
}

TEST_F(TForm1Test, WarningsGoToTheReasonsStreamAndAsNotesToTheLogBoxOnly) {
  WriteBytes(dir_ / "my.ini", "[Net]\n");
  WriteBytes(dir_ / "werte.ini", "[Web]\tPort\t81\n[Net]\tPort\t82\n");
  TForm1* form = Create({"my.ini", "werte.ini", "x"});
  application_.Run();
  form->Button2->Click();
  const std::string log =
      "Zeilen in my.ini = 1\nZeilen in werte.ini = 2\n\nA: Port=82\n"
      "-- Ende --\n";
  const std::string warning =
      (dir_ / "werte.ini") +
      ":1: der Anker \"[Web]\" steht in keiner Zeile; die Zeile "
      "\xC3\xA4ndert nichts";
  EXPECT_EQ(log + "    Hinweis: " + warning + "\n    Sicherung: " +
                (dir_ / "my_2024-05-17.ini") + "\n",
            form->Memo1->Text());
  EXPECT_EQ(log, Copy());
  EXPECT_EQ("zeilomat: " + warning + "\n", Reasons());
  EXPECT_EQ(Outcome::kCompleted, form->outcome());
}

TEST_F(TForm1Test, EveryClickIsAFurtherRunOnTheFileAsLeft) {
  WriteBytes(dir_ / "my.ini", "[Net]\n");
  WriteBytes(dir_ / "werte.ini", "[Net]\tPort\t81\n[Net]\tHost\tb\n");
  TForm1* form = Create({"my.ini", "werte.ini", "go"});
  application_.Run();
  form->Button2->Click();
  WriteBytes(dir_ / "werte.ini", "[Net]\tPort\t82\n");
  form->Button2->Click();
  const std::string first =
      "Zeilen in my.ini = 1\nZeilen in werte.ini = 2\n\nA: Port=81\nA: Host=b\n-- Ende --\n";
  const std::string second =
      "Zeilen in my.ini = 3\nZeilen in werte.ini = 1\n\nM: Port=82\n-- Ende --\n";
  const std::string backup = dir_ / "my_2024-05-17.ini";
  // The first run made the day's backup, the second kept it.
  EXPECT_EQ(first + "    Sicherung: " + backup + "\n" + second +
                "    Sicherung: " + backup +
                " gab es heute schon; sie bleibt, wie sie war\n",
            form->Memo1->Text());
  EXPECT_EQ(first + second, Copy());
  EXPECT_EQ("[Net]\nHost=b\n# Port=81\nPort=82\n", ReadBytes(dir_ / "my.ini"));
  EXPECT_EQ("[Net]\n", ReadBytes(dir_ / "my_2024-05-17.ini"));
  EXPECT_EQ(0, toolkit_.quits);

  form->Memo1->OnDblClick();
  EXPECT_EQ("", form->Memo1->Text());
  form->Button2->Click();
  EXPECT_EQ("Zeilen in my.ini = 4\nZeilen in werte.ini = 1\n\n-- Ende --\n",
            form->Memo1->Text());
}

TEST_F(TForm1Test, ATestModeRunAfterTheLogWasEmptiedShowsTheNoticeAgain) {
  WriteBytes(dir_ / "my.ini", "[Net]\n");
  WriteBytes(dir_ / "werte.ini", "");
  const std::string notice =
      "Test-Modus: es werden keine \xC4nderungen geschrieben !\n\n";
  const std::string run =
      "Zeilen in my.ini = 1\nZeilen in werte.ini = 0\n\n-- Ende --\n";
  struct Case {
    const char* label;
    const char* third;
    int clears;  // double-clicks before the second run
    std::string log;
  };
  const Case kCases[] = {
      {"test mode, not emptied", "-t", 0, notice + run + run},
      {"test mode, emptied", "-t", 1, notice + run},
      {"test mode, emptied twice", "-t", 2, notice + run},
      {"manual, emptied", "x", 1, run},
  };
  for (const Case& c : kCases) {
    widgets::TApplication application(toolkit_);
    std::FILE* copy = std::tmpfile();
    TForm1* form = application.CreateForm<TForm1>(
        Environment{{"my.ini", "werte.ini", c.third}, dir_.path(),
                    file_system_, kMay17, copy, stderr, true});
    form->Button2->Click();
    for (int i = 0; i < c.clears; ++i) form->Memo1->OnDblClick();
    form->Button2->Click();
    EXPECT_EQ(c.log, form->Memo1->Text()) << c.label;
    // Standard output (UTF-8) has the notice once, from the start.
    const std::string copied_notice =
        "Test-Modus: es werden keine \xC3\x84nderungen geschrieben !\n\n";
    EXPECT_EQ((c.third[0] == '-' ? copied_notice : "") + run + run,
              StreamBytes(copy))
        << c.label;
    std::fclose(copy);
  }
}

TEST_F(TForm1Test, AutomaticRunEndsTheProgramOnlyWhenItCompletes) {
  TForm1* failing = Create({"my.ini", "werte.ini"});
  application_.Run();
  EXPECT_EQ(0, toolkit_.quits);
  EXPECT_EQ(Outcome::kStopped, failing->outcome());
  EXPECT_EQ("Datei " + (dir_ / "my.ini") + " kann nicht ge\xF6" "ffnet werden\n"
            "    Grund: " + (dir_ / "my.ini") + ": No such file or directory\n",
            failing->Memo1->Text());
  EXPECT_EQ("Datei " + (dir_ / "my.ini") + " kann nicht ge\xC3\xB6" "ffnet werden\n",
            Copy());
  EXPECT_EQ("zeilomat: " + (dir_ / "my.ini") + ": No such file or directory\n",
            Reasons());

  WriteBytes(dir_ / "my.ini", "[Net]\n");
  WriteBytes(dir_ / "werte.ini", "");
  widgets::TApplication application(toolkit_);
  std::FILE* copy = std::tmpfile();
  TForm1* form = application.CreateForm<TForm1>(
      Environment{{"my.ini", "werte.ini"}, dir_.path(), file_system_, kMay17,
                  copy, stderr, true});
  application.Run();
  std::fclose(copy);
  EXPECT_EQ(1, toolkit_.quits);
  EXPECT_EQ(Outcome::kCompleted, form->outcome());
}

// A file system that fails as one knowing no path or reason would.
class SilentFailures : public files::FileSystem {
 public:
  std::string ReadFile(const std::string&) override {
    throw platform::Exception("Datei kann nicht ge\xF6" "ffnet werden");
  }
  std::unique_ptr<files::UpdateFile> OpenForUpdate(
      const std::string&) override {
    throw platform::Exception("Zu wenig Arbeitsspeicher");
  }
  std::optional<files::FoundBackup> ReadNewestBackup(
      const std::string&, const files::BackupRanking&) override {
    throw platform::Exception("Datei kann nicht ge\xF6" "ffnet werden");
  }
};

TEST_F(TForm1Test, FailureWithoutReasonNamesTargetAndGivesItsMessage) {
  SilentFailures file_system;
  copy_ = std::tmpfile();
  reasons_ = std::tmpfile();
  // Built by hand because Create passes file_system_. The streams still go into copy_ and
  // reasons_, so that Reasons can read them and TearDown closes them.
  TForm1* form = application_.CreateForm<TForm1>(
      Environment{{"my.ini", "werte.ini", "-t"}, dir_.path(), file_system,
                  kMay17, copy_, reasons_, true});
  form->Button2->Click();
  EXPECT_EQ("zeilomat: " + (dir_ / "my.ini") +
                ": Datei kann nicht ge\xC3\xB6" "ffnet werden\n",
            Reasons());
}

TEST_F(TForm1Test, FailedWriteGoesToErrorDisplayAndWindowStaysUsable) {
  WriteBytes(dir_ / "my.ini", "[Net]\n");
  // The value alone is 5000 bytes, so the new target cannot fit under the child's limit of 1000.
  WriteBytes(dir_ / "werte.ini", "[Net]\tPort\t" + std::string(5000, '8') + "\n");
  std::string outcome = testing_support::RunInChild({.file_size_limit = 1000}, [&] {
    TForm1* form = Create({"my.ini", "werte.ini", "go"});
    application_.Run();
    application_.Dispatch([form] { form->Button2->Click(); });
    // The first 50 characters end just inside the change: 21 for the first count line, 24 for the
    // second, 1 for the empty line and 4 for "A: P". The 5000 digits that follow stay out of the
    // comparison.
    return form->Memo1->Text().substr(0, 50) + "|" + Errors() + "|" +
           Reasons() + (form->Button2->visible() ? "shown" : "hidden");
  });
  EXPECT_EQ("Zeilen in my.ini = 1\nZeilen in werte.ini = 1\n\nA: P|"
            "Stream-Write-Fehler.\n|zeilomat: " + (dir_ / "my.ini") +
                ": File too large\nshown",
            outcome);
  EXPECT_EQ("[Net]\n", ReadBytes(dir_ / "my.ini"));
}

TEST_F(TForm1Test, AFailedWriteAfterACompletedRunCountsAsStopped) {
  WriteBytes(dir_ / "my.ini", "[Net]\n");
  WriteBytes(dir_ / "werte.ini", "[Net]\tPort\t81\n");
  WriteBytes(dir_ / "long.ini",
             "[Net]\tPort\t" + std::string(5000, '8') + "\n");
  std::string outcomes =
      testing_support::RunInChild({.file_size_limit = 1000}, [&] {
        auto name = [](Outcome outcome) {
          return outcome == Outcome::kCompleted ? "completed"
                 : outcome == Outcome::kStopped ? "stopped"
                                                : "other";
        };
        TForm1* form = Create({"my.ini", "werte.ini", "go"});
        application_.Run();
        application_.Dispatch([form] { form->Button2->Click(); });
        std::string first = name(form->outcome());
        std::filesystem::rename(dir_ / "long.ini", dir_ / "werte.ini");
        application_.Dispatch([form] { form->Button2->Click(); });
        return first + "|" + name(form->outcome()) + "|" + Errors();
      });
  EXPECT_EQ("completed|stopped|Stream-Write-Fehler.\n", outcomes);
  EXPECT_EQ("[Net]\nPort=81\n", ReadBytes(dir_ / "my.ini"));
}

}  // namespace
}  // namespace app
