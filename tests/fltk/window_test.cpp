#include <FL/Fl.H>
#include <FL/Fl_Tooltip.H>
#include <FL/Fl_Window.H>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/Unit1.h"
#include "files/posix/posix_file_system.h"
#include "platform/exception.h"
#include "platform/messages.h"
#include "tests/fltk/user_input.h"
#include "tests/fltk/x_window.h"
#include "tests/support/program.h"
#include "tests/support/temp_dir.h"
#include "widgets/fltk/caption_label.h"
#include "widgets/fltk/error_box.h"
#include "widgets/fltk/fltk_form.h"
#include "widgets/fltk/fltk_toolkit.h"
#include "widgets/fltk/log_box.h"
#include "widgets/fltk/push_button.h"
#include "widgets/fltk/window_place.h"

namespace app {
namespace {

using testing_support::ClickOn;
using testing_support::PressKey;
using testing_support::ReadBytes;
using testing_support::Steps;
using testing_support::TempDir;
using testing_support::WriteBytes;

// The date goes into the name of the copy a run keeps of the old target, here my_2024-05-17.ini,
// so it has to be fixed for a test to find that file.
const platform::FixedClock kMay17({2024, 5, 17});
const char kTarget[] = "[Net]\r\nPort=80\r\n";
// One change hits a key the target has (Port) and one a key it lacks (UseTls), so a single run
// produces both an "M:" and an "A:" line in the log.
const char kChanges[] = "[Net]\tPort\t8443\r\n[Net]\tUseTls\t1\r\n";
const char kFirstRunLog[] =
    "Zeilen in my.ini = 2\nZeilen in werte.ini = 2\n\n"
    "M: Port=8443\nA: UseTls=1\n-- Ende --\n";
// The log when the changes are applied again: the target has grown from 2 lines to 4 and already
// holds both values, so no "M:" or "A:" line appears.
const char kSecondRunLog[] =
    "Zeilen in my.ini = 4\nZeilen in werte.ini = 2\n\n-- Ende --\n";
// The new key goes directly under its section, and the old Port line stays as a comment above its
// replacement. These are the 4 lines that the second run counts.
const char kChangedTarget[] = "[Net]\r\nUseTls=1\r\n# Port=80\r\nPort=8443\r\n";

// Files as the real system has them, except that putting new content in
// place fails as a full or read-only disk makes it fail.
class RefusingWrites : public files::FileSystem {
 public:
  std::string ReadFile(const std::string& path) override {
    return file_system_.ReadFile(path);
  }
  std::unique_ptr<files::UpdateFile> OpenForUpdate(
      const std::string& path) override {
    class Refusing : public files::UpdateFile {
     public:
      Refusing(std::unique_ptr<files::UpdateFile> file, std::string path)
          : file_(std::move(file)), path_(std::move(path)) {}
      files::FileBytes ReadAll() override { return file_->ReadAll(); }
      files::BackupOutcome Replace(const files::Content&,
                                   const std::string&) override {
        throw platform::Exception(messages::CannotCreate(path_));
      }
      files::BackupOutcome ReplaceKeepingNumbered(
          const files::Content& content,
          const std::string& backup_path) override {
        return Replace(content, backup_path);
      }

     private:
      std::unique_ptr<files::UpdateFile> file_;
      std::string path_;
    };
    return std::make_unique<Refusing>(file_system_.OpenForUpdate(path), path);
  }
  std::optional<files::FoundBackup> ReadNewestBackup(
      const std::string& path, const files::BackupRanking& rank) override {
    return file_system_.ReadNewestBackup(path, rank);
  }

 private:
  files::PosixFileSystem file_system_;
};

// Files as the real system has them; `on_read` runs whenever a run reads
// one, and `on_wait` whenever a run waits for a lock, after what the window
// asked for. A run waits up to `lock_wait` in all.
class WatchedFiles : public files::FileSystem {
 public:
  explicit WatchedFiles(
      std::chrono::milliseconds lock_wait = files::PosixFileSystem::kLockWait)
      : file_system_(lock_wait) {}
  void StartRun() override { file_system_.StartRun(); }
  std::string ReadFile(const std::string& path) override {
    if (on_read) on_read();
    return file_system_.ReadFile(path);
  }
  std::unique_ptr<files::UpdateFile> OpenForUpdate(
      const std::string& path) override {
    return file_system_.OpenForUpdate(path);
  }
  std::optional<files::FoundBackup> ReadNewestBackup(
      const std::string& path, const files::BackupRanking& rank) override {
    return file_system_.ReadNewestBackup(path, rank);
  }
  void set_while_waiting(WhileWaiting while_waiting) override {
    file_system_.set_while_waiting(
        [this, while_waiting](const std::string& path) {
          if (while_waiting) while_waiting(path);
          if (on_wait) on_wait();
        });
  }
  std::function<void()> on_read;
  std::function<void()> on_wait;

 private:
  files::PosixFileSystem file_system_;
};

// The date of kMay17, and time that moves only when the test moves it.
class SteppedClock : public platform::Clock {
 public:
  platform::Date LocalDate() const override { return {2024, 5, 17}; }
  time_point Now() const override { return now_; }
  void Advance(std::chrono::milliseconds by) { now_ += by; }

 private:
  time_point now_;
};

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    toolkit_ = widgets::OpenFltkToolkit();
    ASSERT_NE(nullptr, toolkit_) << "these tests need a display (xvfb-run)";
    application_ = std::make_unique<widgets::TApplication>(*toolkit_);
    application_->set_title("Zeilomat");
    copy_ = std::tmpfile();
    WriteBytes(dir_ / "my.ini", kTarget);
    WriteBytes(dir_ / "werte.ini", kChanges);
  }
  void TearDown() override {
    application_.reset();
    if (copy_) std::fclose(copy_);
    if (reasons_) std::fclose(reasons_);
    LetGo();
  }

  TForm1* Create(std::vector<std::string> arguments,
                 files::FileSystem* file_system = nullptr,
                 const platform::Clock* clock = nullptr) {
    form_ = application_->CreateForm<TForm1>(Environment{
        std::move(arguments), dir_.path(),
        file_system ? *file_system : file_system_, clock ? *clock : kMay17,
        copy_, reasons_, true});
    return form_;
  }

  Fl_Window& Window() {
    return static_cast<widgets::FltkForm&>(form_->peer()).window();
  }
  template <typename Widget>
  Widget& Nth(int n) {
    for (int i = 0; i < Window().children(); ++i)
      if (auto* widget = dynamic_cast<Widget*>(Window().child(i)))
        if (n-- == 0) return *widget;
    throw std::runtime_error("no such widget");
  }
  widgets::PushButton& Start() { return Nth<widgets::PushButton>(0); }
  widgets::LogBox& Log() { return Nth<widgets::LogBox>(0); }
  widgets::CaptionLabel& Label(int n) {
    return Nth<widgets::CaptionLabel>(n);
  }
  // The notes a run leaves in the log box alone: the backup it made, why it
  // failed.
  std::string BackupNote() {
    return "    Sicherung: " + (dir_ / "my_2024-05-17.ini") + "\n";
  }
  std::string ReasonNote(const std::string& name, const std::string& reason) {
    return "    Grund: " + (dir_ / name) + ": " + reason + "\n";
  }
  // What went to the log's copy (standard output in the program), and to
  // the reasons' stream (standard error).
  std::string Copy() { return testing_support::StreamBytes(copy_); }
  std::string Reasons() { return testing_support::StreamBytes(reasons_); }
  // Another program's exclusive lock on a file, held until let go.
  void HoldLock(const std::string& name) {
    held_ = open((dir_ / name).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(0, flock(held_, LOCK_EX));
  }
  void LetGo() {
    if (held_ >= 0) close(std::exchange(held_, -1));
  }

  // Runs the message loop with `steps` as the user's actions; false when
  // the steps had to close the window because the program did not end.
  void Run(std::vector<std::function<void()>> steps) {
    // The Steps temporary lives until the end of this statement, so its address stays valid for
    // the timeouts that use it during the loop. Steps that have not had their turn when the loop
    // ends are dropped.
    Steps(std::move(steps)).RunWhile([this] { application_->Run(); });
  }
  // The window manager's close button.
  std::function<void()> Close() {
    // Looks the window up when the step runs, not when the list of steps is built. It is usually
    // the last step, since closing the window ends the loop.
    return [this] { Fl::handle(FL_CLOSE, &Window()); };
  }

  TempDir dir_;
  files::PosixFileSystem file_system_;
  std::unique_ptr<widgets::Toolkit> toolkit_;
  std::unique_ptr<widgets::TApplication> application_;
  std::FILE* copy_ = nullptr;
  std::FILE* reasons_ = std::tmpfile();
  TForm1* form_ = nullptr;
  int held_ = -1;
};

TEST_F(WindowTest, ShowsTheStoredLayout) {
  Create({"my.ini", "werte.ini", "x"});
  // Set inside the step and checked after Run: expectations in a step that was dropped would fail
  // nobody, so this flag proves that the step ran.
  bool shown = false;
  Run({[&] {
         Fl_Window& window = Window();
         shown = window.shown();
         EXPECT_EQ(193, window.x());
         EXPECT_EQ(108, window.y());
         EXPECT_EQ(417, window.w());
         EXPECT_EQ(305, window.h());
         EXPECT_STREQ("Zeilomat", window.label());
         // Fixed size: the window manager is told the smallest and the
         // largest size are both the client area.
         testing_support::SizeLimits limits =
             testing_support::WindowSizeLimits(window);
         EXPECT_TRUE(limits.given);
         EXPECT_EQ(417, limits.min_width);
         EXPECT_EQ(417, limits.max_width);
         EXPECT_EQ(305, limits.min_height);
         EXPECT_EQ(305, limits.max_height);
         // Left and top are those of the window as a whole: a window
         // manager puts the frame's outer corner there.
         testing_support::Placement placement =
             testing_support::WindowPlacement(window);
         EXPECT_TRUE(placement.user_position);
         EXPECT_EQ(193, placement.x);
         EXPECT_EQ(108, placement.y);
         EXPECT_EQ(testing_support::kNorthWestGravity, placement.gravity);
         // No maximise button and no resizing: the Motif hints list the
         // functions (move, minimise, close) and the decorations (border,
         // title, window menu, minimise button) that are wanted.
         const long kMotifHints[] = {0x3, 0x2C, 0x3A};
         // The items are the flags, the functions and the decorations, in this order. 0x2C is 4 +
         // 8 + 32 (move, minimise, close) and 0x3A is 2 + 8 + 16 + 32 (border, title, menu,
         // minimise button); the bits for resizing and maximising are missing from both.
         for (int i = 0; i < 3; ++i)
           EXPECT_EQ(kMotifHints[i], testing_support::WindowCardinal(
                                         window, "_MOTIF_WM_HINTS", i))
               << i;
         // The application icon: 32 x 32.
         EXPECT_EQ(32,
                   testing_support::WindowCardinal(window, "_NET_WM_ICON", 0));
         EXPECT_EQ(32,
                   testing_support::WindowCardinal(window, "_NET_WM_ICON", 1));

         EXPECT_EQ(dir_ / "my.ini", form_->Label1->caption());
         EXPECT_EQ(dir_ / "werte.ini", form_->Label2->caption());
         struct Place {
           const char* name;
           widgets::Bounds bounds;
           int left, top, height;
         };
         const Place kPlaces[] = {
             {"Label1", form_->Label1->bounds(), 8, 8, 13},
             {"Label2", form_->Label2->bounds(), 8, 32, 13},
             {"Memo1", form_->Memo1->bounds(), 8, 56, 241},
             {"Button2", form_->Button2->bounds(), 328, 264, 25},
         };
         for (const Place& p : kPlaces) {
           EXPECT_EQ(p.left, p.bounds.left) << p.name;
           EXPECT_EQ(p.top, p.bounds.top) << p.name;
           EXPECT_EQ(p.height, p.bounds.height) << p.name;
         }
         // With these widths the log box covers x 8 to 409 and y 56 to 297, and the button covers
         // x 328 to 403 and y 264 to 289. The button thus lies wholly inside the log box, and the
         // order of the children decides which is seen.
         EXPECT_EQ(401, form_->Memo1->bounds().width);
         EXPECT_EQ(75, form_->Button2->bounds().width);
         // Labels are as wide as their text.
         EXPECT_EQ(testing_support::ControlTextWidth(dir_ / "my.ini"),
                   form_->Label1->bounds().width);
         EXPECT_EQ(testing_support::ControlTextWidth(dir_ / "werte.ini"),
                   form_->Label2->bounds().width);
         EXPECT_EQ("Start", form_->Button2->caption());
         EXPECT_STREQ("Start", Start().label());
         // "Start" lies over the log box and is drawn after it.
         EXPECT_GT(Window().find(Start()), Window().find(Log()));
         EXPECT_EQ(&Start(), Fl::focus());
         EXPECT_EQ(FL_WHITE, Log().color());
         EXPECT_EQ(FL_DOWN_BOX, Log().box());
       },
       Close()});
  EXPECT_TRUE(shown);
  EXPECT_FALSE(Window().shown());
}

TEST_F(WindowTest, OpensAStepOffAWindowOfItsTitleAtItsPlace) {
  const int kStep = widgets::kStepWithoutFrame;
  struct Other {
    int x, y;
    const char* title;
  };
  // The expected place moves on by a step for as long as a window with exactly this title stands
  // there. Two windows in a row push it two steps whatever order they were opened in, while one
  // that stands only at the stepped place changes nothing.
  struct Case {
    const char* label;
    std::vector<Other> others;
    int x, y;
  };
  const Case kCases[] = {
      {"none", {}, 193, 108},
      {"one at the place", {{193, 108, "Zeilomat"}}, 193 + kStep, 108 + kStep},
      {"one at the place, one a step off",
       {{193 + kStep, 108 + kStep, "Zeilomat"}, {193, 108, "Zeilomat"}},
       193 + 2 * kStep,
       108 + 2 * kStep},
      {"one a step off only",
       {{193 + kStep, 108 + kStep, "Zeilomat"}},
       193,
       108},
      {"one elsewhere", {{0, 0, "Zeilomat"}}, 193, 108},
      {"another program's at the place", {{193, 108, "Zeilomat 2"}}, 193, 108},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.label);
    // Declared inside the loop, so the windows of one case are destroyed before the next case
    // begins and cannot push its form aside.
    std::vector<std::unique_ptr<Fl_Window>> others;
    for (const Other& other : c.others) {
      others.push_back(
          std::make_unique<Fl_Window>(other.x, other.y, 100, 80, other.title));
      others.back()->show();
      // The window has to be on the screen before the form looks for others of its title.
      others.back()->wait_for_expose();
    }
    application_ = std::make_unique<widgets::TApplication>(*toolkit_);
    Create({"my.ini", "werte.ini", "x"});
    int x = -1, y = -1;
    testing_support::Placement placement{};
    Run({[&] {
           x = Window().x();
           y = Window().y();
           placement = testing_support::WindowPlacement(Window());
         },
         Close()});
    EXPECT_EQ(c.x, x);
    EXPECT_EQ(c.y, y);
    EXPECT_EQ(c.x, placement.x);
    EXPECT_EQ(c.y, placement.y);
  }
}

TEST_F(WindowTest, ModesShowOrHideStartAndPlaceTheFocus) {
  struct Case {
    const char* label;
    std::vector<std::string> arguments;
    bool start_visible;
    bool focus_on_start;
    const char* log;
  };
  // The number of arguments and the third one choose the mode. Fewer than two are a syntax error,
  // which hides "Start" and leaves the focus in the log box; a third argument makes the run wait
  // for "Start", and "-t" also puts the notice into the log.
  const Case kCases[] = {
      {"no arguments", {}, false, false, "Falsche Syntax\n"},
      {"one argument", {"my.ini"}, false, false, "Falsche Syntax\n"},
      {"manual", {"my.ini", "werte.ini", "x"}, true, true, ""},
      {"manual test",
       {"my.ini", "werte.ini", "-t"},
       true,
       true,
       "Test-Modus: es werden keine \xC3\x84nderungen geschrieben !\n\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.label);
    application_ = std::make_unique<widgets::TApplication>(*toolkit_);
    Create(c.arguments);
    Run({[&] {
           EXPECT_EQ(c.start_visible, form_->Button2->visible());
           EXPECT_EQ(c.start_visible, Start().visible() != 0);
           EXPECT_EQ(
               c.focus_on_start ? static_cast<Fl_Widget*>(&Start()) : &Log(),
               Fl::focus());
           EXPECT_EQ(c.log, form_->Memo1->Text());
         },
         Close()});
    EXPECT_FALSE(Window().shown());
  }
}

TEST_F(WindowTest, AutomaticModeRunsOnActivationAndEnds) {
  Create({"my.ini", "werte.ini"});
  bool ended_by_itself = true;
  Run({[&] {
    ended_by_itself = false;
    Fl::handle(FL_CLOSE, &Window());
  }});
  EXPECT_TRUE(ended_by_itself);
  EXPECT_FALSE(Window().shown());
  EXPECT_FALSE(form_->Button2->visible());
  EXPECT_EQ(kFirstRunLog + BackupNote(), form_->Memo1->Text());
  EXPECT_EQ(kFirstRunLog, Copy());
  EXPECT_EQ(kChangedTarget, ReadBytes(dir_ / "my.ini"));
  EXPECT_EQ(kTarget, ReadBytes(dir_ / "my_2024-05-17.ini"));
}

TEST_F(WindowTest, AutomaticRunThatStopsEarlyLeavesTheWindowOpen) {
  Create({"missing.ini", "werte.ini"});
  bool open = false;
  Run({[&] {
         open = Window().shown();
         EXPECT_FALSE(Start().visible());
         EXPECT_EQ(&Log(), Fl::focus());
         EXPECT_EQ("Datei " + (dir_ / "missing.ini") +
                       " kann nicht ge\xC3\xB6"
                       "ffnet werden\n" +
                       ReasonNote("missing.ini", "No such file or directory"),
                   form_->Memo1->Text());
       },
       Close()});
  EXPECT_TRUE(open);
}

TEST_F(WindowTest, EveryClickOnStartIsAFurtherRun) {
  Create({"my.ini", "werte.ini", "x"});
  Run({[&] { ClickOn(Window(), Start()); },
       [&] { EXPECT_EQ(kChangedTarget, ReadBytes(dir_ / "my.ini")); },
       [&] { ClickOn(Window(), Start()); }, Close()});
  EXPECT_EQ(kFirstRunLog + BackupNote() + kSecondRunLog, form_->Memo1->Text());
  EXPECT_EQ(std::string(kFirstRunLog) + kSecondRunLog, Copy());
  EXPECT_EQ(kChangedTarget, ReadBytes(dir_ / "my.ini"));
}

TEST_F(WindowTest, EnterAndSpaceClickTheFocusedStartAndEscapeClosesNothing) {
  Create({"my.ini", "werte.ini", "x"});
  bool open_after_escape = false;
  Run({[&] { PressKey(Window(), FL_Enter, "\r"); },
       [&] { PressKey(Window(), ' ', " "); },
       [&] { PressKey(Window(), FL_Escape, "\x1B"); },
       [&] { open_after_escape = Window().shown(); },
       [&] {
         // Tab moves between "Start" and the log box.
         PressKey(Window(), FL_Tab, "\t");
         EXPECT_EQ(&Log(), Fl::focus());
         PressKey(Window(), FL_Tab, "\t");
         EXPECT_EQ(&Start(), Fl::focus());
       },
       Close()});
  EXPECT_TRUE(open_after_escape);
  EXPECT_EQ(kFirstRunLog + BackupNote() + kSecondRunLog, form_->Memo1->Text());
}

TEST_F(WindowTest, ReturnWithAModifierRunsNothingAndLeavesTheFocus) {
  Create({"my.ini", "werte.ini", "x"});
  struct Case {
    const char* label;
    int key;
    int state;
  };
  const Case kOnStart[] = {
      {"Ctrl+Return", FL_Enter, FL_CTRL},
      {"Shift+Return", FL_Enter, FL_SHIFT},
      {"Alt+Return", FL_Enter, FL_ALT},
      {"Ctrl+Shift+Return", FL_Enter, FL_CTRL | FL_SHIFT},
      {"Ctrl+Alt+Return", FL_Enter, FL_CTRL | FL_ALT},
      {"Shift+Alt+Return", FL_Enter, FL_SHIFT | FL_ALT},
      {"Ctrl+keypad Enter", FL_KP_Enter, FL_CTRL},
      {"Shift+keypad Enter", FL_KP_Enter, FL_SHIFT},
      {"Alt+keypad Enter", FL_KP_Enter, FL_ALT},
  };
  const Case kInLog[] = {
      {"Alt+Return", FL_Enter, FL_ALT},
      {"Alt+keypad Enter", FL_KP_Enter, FL_ALT},
      {"Shift+Alt+Return", FL_Enter, FL_SHIFT | FL_ALT},
      {"Ctrl+Alt+Return", FL_Enter, FL_CTRL | FL_ALT},
  };
  Run({[&] {
         for (const Case& c : kOnStart) {
           // A failing ASSERT leaves only the lambda it stands in, so Run still goes on to Close()
           // and the loop ends.
           ASSERT_EQ(&Start(), Fl::focus()) << c.label;
           PressKey(Window(), c.key, "\r", c.state);
           EXPECT_EQ(&Start(), Fl::focus()) << c.label;
           EXPECT_EQ("", form_->Memo1->Text()) << c.label;
           // Puts the focus back even if the key moved it, so that one failing case does not make
           // those after it fail too.
           Start().take_focus();
         }
         PressKey(Window(), FL_Tab, "\t");
         for (const Case& c : kInLog) {
           ASSERT_EQ(&Log(), Fl::focus()) << c.label;
           PressKey(Window(), c.key, "\r", c.state);
           EXPECT_EQ(&Log(), Fl::focus()) << c.label;
           EXPECT_EQ("", form_->Memo1->Text()) << c.label;
           Log().take_focus();
         }
       },
       Close()});
  EXPECT_EQ(kTarget, ReadBytes(dir_ / "my.ini"));
}

TEST_F(WindowTest, ARunShowsTheBusyCursorAndThenTheOneItFound) {
  WatchedFiles file_system;
  Create({"my.ini", "werte.ini", "x"}, &file_system);
  using testing_support::MoveMouse;
  using testing_support::MovePointer;
  using testing_support::PointerCursor;
  std::string arrow, text, busy_over_start, busy_over_log, after_start,
      after_log;
  std::string* busy = &busy_over_start;
  testing_support::KeepPointer keep;
  file_system.on_read = [&] { *busy = PointerCursor(); };
  // The pointer itself stays in the window, over the log box; the moves
  // between the controls are FLTK's events.
  Run({[&] {
         ASSERT_TRUE(MovePointer(Window(), Log().x() + 20, Log().y() + 20));
         MoveMouse(Window(), Start().x() + 5, Start().y() + 5);
       },
       [&] {
         arrow = PointerCursor();
         PressKey(Window(), FL_Enter, "\r");
       },
       [&] {
         after_start = PointerCursor();
         MoveMouse(Window(), Log().x() + 20, Log().y() + 20);
       },
       [&] {
         text = PointerCursor();
         busy = &busy_over_log;
         PressKey(Window(), FL_Enter, "\r");
       },
       [&] { after_log = PointerCursor(); }, Close()});
  EXPECT_EQ(kFirstRunLog + BackupNote() + kSecondRunLog, form_->Memo1->Text());
  ASSERT_FALSE(arrow.empty()) << "no XFIXES";
  EXPECT_NE(arrow, text);
  EXPECT_NE(arrow, busy_over_start);
  EXPECT_NE(text, busy_over_start);
  EXPECT_EQ(busy_over_start, busy_over_log);
  EXPECT_EQ(arrow, after_start);
  EXPECT_EQ(text, after_log);
}

TEST_F(WindowTest, DoubleClickClearsTheLogTypedTextIncluded) {
  Create({"my.ini", "werte.ini", "-t"});
  std::string typed, after_run, cleared;
  Run({[&] { ClickOn(Window(), Log()); },
       [&] {
         PressKey(Window(), FL_Enter, "\r");
         PressKey(Window(), 'o', "o");
         PressKey(Window(), 'k', "k");
         typed = form_->Memo1->Text();
       },
       [&] {
         ClickOn(Window(), Start());
         after_run = form_->Memo1->Text();
       },
       [&] {
         ClickOn(Window(), Log());
         ClickOn(Window(), Log(), 1);
         cleared = form_->Memo1->Text();
       },
       [&] { ClickOn(Window(), Start()); }, Close()});
  const std::string notice =
      "Test-Modus: es werden keine \xC3\x84nderungen geschrieben !\n\n";
  // The click put the caret on the empty line after the notice.
  EXPECT_EQ(notice + "\nok\n", typed);
  EXPECT_EQ(notice + "\nok\n" + kFirstRunLog, after_run);
  EXPECT_EQ("", cleared);
  // The notice comes back before the next run, in the log box alone.
  EXPECT_EQ(notice + kFirstRunLog, form_->Memo1->Text());
  EXPECT_EQ(notice + kFirstRunLog + kFirstRunLog, Copy());
}

TEST_F(WindowTest, FailedWriteShowsTheErrorBoxAndTheWindowGoesOn) {
  RefusingWrites file_system;
  Create({"my.ini", "werte.ini", "x"}, &file_system);
  std::string caption, text;
  int buttons = -1;
  bool modal = false, open = false;
  Run({[&] { ClickOn(Window(), Start()); },
       [&] {
         auto* box = dynamic_cast<widgets::ErrorBox*>(Fl::modal());
         ASSERT_NE(nullptr, box);
         modal = true;
         caption = box->label();
         text = box->shown_text();
         buttons = 0;
         for (int i = 0; i < box->children(); ++i)
           if (dynamic_cast<Fl_Button*>(box->child(i))) ++buttons;
         EXPECT_EQ(testing_support::XWindowOf(Window()),
                   testing_support::OwnerOf(*box));
         // A message box's frame offers moving and closing, nothing else:
         // the functions (move, close) and the decorations (border,
         // title, window menu) it asks for, and it is a dialog.
         const long kMotifHints[] = {0x3, 0x24, 0x1A};
         for (int i = 0; i < 3; ++i)
           EXPECT_EQ(kMotifHints[i], testing_support::WindowCardinal(
                                         *box, "_MOTIF_WM_HINTS", i))
               << i;
         EXPECT_EQ("_NET_WM_WINDOW_TYPE_DIALOG",
                   testing_support::WindowAtom(*box, "_NET_WM_WINDOW_TYPE"));
         EXPECT_STREQ("OK", box->ok().label());
         EXPECT_EQ(&box->ok(), Fl::focus());
         PressKey(*box, FL_Enter, "\r");
         EXPECT_FALSE(box->shown());
       },
       [&] { open = Window().shown(); }, Close()});
  EXPECT_TRUE(modal);
  EXPECT_EQ("Zeilomat", caption);
  EXPECT_EQ("Datei " + (dir_ / "my.ini") + " kann nicht erstellt werden.",
            text);
  EXPECT_EQ(1, buttons);
  EXPECT_TRUE(open);
  EXPECT_EQ("Zeilen in my.ini = 2\nZeilen in werte.ini = 2\n\n"
            "M: Port=8443\nA: UseTls=1\n" +
                ReasonNote("my.ini", "Datei " + (dir_ / "my.ini") +
                                         " kann nicht erstellt werden"),
            form_->Memo1->Text());
  EXPECT_EQ(kTarget, ReadBytes(dir_ / "my.ini"));
}

// How many pixels (3 bytes each) of two pictures of one area differ.
size_t DifferentPixels(const std::string& a, const std::string& b) {
  // Pictures of different sizes count as different in every pixel of the larger one: 0 bytes
  // against 30 gives 10. Two empty pictures give 0.
  if (a.size() != b.size()) return std::max(a.size(), b.size()) / 3;
  size_t different = 0;
  for (size_t i = 0; i + 3 <= a.size(); i += 3)
    if (a.compare(i, 3, b, i, 3) != 0) ++different;
  return different;
}

TEST_F(WindowTest, FocusRectangleReturnsWithTheFocusWhenTheErrorBoxCloses) {
  RefusingWrites file_system;
  Create({"my.ini", "werte.ini", "x"}, &file_system);
  std::string focused, unfocused, after_box;
  auto start_pixels = [&] {
    widgets::PushButton& start = Start();
    return testing_support::Pixels(Window(), start.x(), start.y(), start.w(),
                                   start.h());
  };
  Run({[&] { focused = start_pixels(); },
       [&] {
         PressKey(Window(), FL_Tab, "\t");
         unfocused = start_pixels();
         PressKey(Window(), FL_Tab, "\t");
       },
       [&] { PressKey(Window(), ' ', " "); },
       [&] {
         auto* box = dynamic_cast<widgets::ErrorBox*>(Fl::modal());
         ASSERT_NE(nullptr, box);
         PressKey(*box, FL_Enter, "\r");
       },
       [&] {
         EXPECT_EQ(&Start(), Fl::focus());
         after_box = start_pixels();
       },
       Close()});
  // Makes sure the focus rectangle shows in the pictures at all; otherwise the comparison after it
  // would prove nothing.
  EXPECT_NE(0u, DifferentPixels(focused, unfocused));
  EXPECT_EQ(0u, DifferentPixels(focused, after_box))
      << "Start has the focus again but is drawn without its rectangle";
}

TEST_F(WindowTest, ARunWaitingForALockDropsClicksAndKeysAndKeepsDrawing) {
  WatchedFiles file_system;
  Create({"my.ini", "werte.ini", "x"}, &file_system);
  // Another program holds the target until the run has waited twice.
  int other = open((dir_ / "my.ini").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(0, flock(other, LOCK_EX));
  std::string before, covered, after;
  int waits = 0;
  file_system.on_wait = [&] {
    Fl_Window& window = Window();
    auto picture = [&window] {
      return testing_support::Pixels(window, 0, 0, window.w(), window.h());
    };
    if (++waits == 1) {
      before = picture();
      // Meanwhile the user clicks into the log, types, and presses
      // "Start" twice more; another window is dragged across.
      testing_support::SendClick(window, Log().x() + 20, Log().y() + 20);
      testing_support::SendLetters(window, "abc");
      for (int i = 0; i < 2; ++i)
        testing_support::SendClick(window, Start().x() + 10, Start().y() + 10);
      testing_support::CoveringWindow across(window, 200, 150, 217, 155);
      covered = picture();
    } else if (waits == 2) {
      after = picture();
      close(other);
      other = -1;
    }
  };
  Run({[&] { testing_support::Pixels(Window(), 0, 0, 1, 1); },
       [&] { ClickOn(Window(), Start()); },
       [&] { EXPECT_EQ(&Start(), Fl::focus()); }, Close()});
  if (other >= 0) close(other);
  EXPECT_LE(2, waits);
  EXPECT_EQ(kFirstRunLog + BackupNote(), form_->Memo1->Text());
  EXPECT_EQ(kChangedTarget, ReadBytes(dir_ / "my.ini"));
  EXPECT_NE(0u, DifferentPixels(before, covered));
  EXPECT_EQ(0u, DifferentPixels(before, after))
      << "the window was not drawn again while the run waited";
}

TEST_F(WindowTest, ErrorBoxShowsTheMessageWithAPeriodUnlessItEndsLow) {
  struct Case {
    const char* message;
    const char* shown;
  };
  // The code of the last character decides. Up to "." (0x2E) nothing is added, as with "-" (0x2D)
  // and "!"; from "/" (0x2F) on a period follows, letters beyond ASCII included. An empty message
  // stays empty.
  const Case kCases[] = {
      {"Datei /x kann nicht erstellt werden",
       "Datei /x kann nicht erstellt werden."},
      {"", ""},
      {"Ende.", "Ende."},
      {"Ende!", "Ende!"},
      {"Wert -", "Wert -"},
      {"Wert /", "Wert /."},
      {"Gr\xFC\xDF", "Gr\xC3\xBC\xC3\x9F."},
      {"A & B @C", "A & B @C."},
  };
  for (const Case& c : kCases) {
    std::string caption, shown;
    // No form is needed: ShowException opens the box, whose own loop runs the step. Closing the
    // box there lets ShowException return.
    Steps({[&] {
      auto* box = dynamic_cast<widgets::ErrorBox*>(Fl::modal());
      ASSERT_NE(nullptr, box) << c.message;
      caption = box->label();
      shown = box->shown_text();
      Fl::handle(FL_CLOSE, box);
    }}).RunWhile([&] {
      application_->ShowException(platform::Exception(c.message));
    });
    EXPECT_EQ("Zeilomat", caption) << c.message;
    EXPECT_EQ(c.shown, shown) << c.message;
  }
}

TEST_F(WindowTest, LabelsHideTheAmpersandAndTheirTooltipsShowIt) {
  Create({"a&b.ini", "x&&y.ini", "x"});
  EXPECT_EQ(dir_ / "a&b.ini", form_->Label1->caption());
  const widgets::ShortcutText& first = Label(0).shown();
  EXPECT_EQ(dir_ / "ab.ini", first.shown);
  ASSERT_EQ(1u, first.underlined.size());
  EXPECT_EQ("b", first.shown.substr(
                     first.underlined[0].begin,
                     first.underlined[0].end - first.underlined[0].begin));
  EXPECT_EQ(dir_ / "x&&y.ini", form_->Label2->caption());
  EXPECT_EQ(dir_ / "x&y.ini", Label(1).shown().shown);
  EXPECT_TRUE(Label(1).shown().underlined.empty());
  // The tooltip shows the path as it is, every "&" included.
  ASSERT_NE(nullptr, Label(0).tooltip());
  EXPECT_EQ(dir_ / "a&b.ini", std::string(Label(0).tooltip()));
  ASSERT_NE(nullptr, Label(1).tooltip());
  EXPECT_EQ(dir_ / "x&&y.ini", std::string(Label(1).tooltip()));
}

TEST_F(WindowTest, ALongPathShowsItsEndAndTheWholePathAsTooltip) {
  const std::string kEllipsis = "\xE2\x80\xA6";
  const std::string kFolders =
      std::string(100, 'f') + "/" + std::string(60, 'g');
  Create({kFolders + "/my@&x.ini", "werte.ini", "x"});
  const std::string whole = dir_ / (kFolders + "/my@&x.ini");
  const std::string shown = dir_ / (kFolders + "/my@x.ini");
  EXPECT_EQ(whole, form_->Label1->caption());
  EXPECT_EQ(shown, Label(0).shown().shown);
  // The end of the path behind an ellipsis: as much as fits in the room
  // from the label's left to 8 pixels before the window's right edge.
  const std::string& drawn = Label(0).drawn().shown;
  ASSERT_EQ(0u, drawn.rfind(kEllipsis, 0)) << drawn;
  std::string end = drawn.substr(kEllipsis.size());
  ASSERT_LT(end.size(), shown.size());
  EXPECT_EQ(shown.substr(shown.size() - end.size()), end);
  EXPECT_NE(std::string::npos, end.find("g/my@x.ini")) << end;
  int room = 417 - 2 * 8;
  EXPECT_LE(testing_support::ControlTextWidth(drawn), room);
  EXPECT_GT(testing_support::ControlTextWidth(
                kEllipsis + shown.substr(shown.size() - end.size() - 1)),
            room);
  EXPECT_EQ(testing_support::ControlTextWidth(drawn),
            form_->Label1->bounds().width);
  // The shortcut mark moves with its character.
  const widgets::ShortcutText& marks = Label(0).drawn();
  ASSERT_EQ(1u, marks.underlined.size());
  EXPECT_EQ("x",
            drawn.substr(marks.underlined[0].begin,
                         marks.underlined[0].end - marks.underlined[0].begin));
  // The whole path as the tooltip, in rows ("@@" draws one "@" there).
  ASSERT_NE(nullptr, Label(0).tooltip());
  std::string tooltip = Label(0).tooltip();
  EXPECT_NE(std::string::npos, tooltip.find('\n'));
  tooltip.erase(std::remove(tooltip.begin(), tooltip.end(), '\n'),
                tooltip.end());
  EXPECT_EQ(dir_ / (kFolders + "/my@@&x.ini"), tooltip);
  // A path that fits is drawn whole, without a tooltip.
  EXPECT_EQ(Label(1).shown().shown, Label(1).drawn().shown);
  EXPECT_EQ(nullptr, Label(1).tooltip());

  testing_support::KeepPointer keep;
  Fl_Widget* under_pointer = nullptr;
  Run({[&] {
         ASSERT_TRUE(testing_support::MovePointer(Window(), 20, 12));
         testing_support::MoveMouse(Window(), 20, 12);
         under_pointer = Fl_Tooltip::current();
       },
       Close()});
  EXPECT_EQ(&Label(0), under_pointer);
}

TEST_F(WindowTest, LabelsAndLogShowCrAndLfInAPathAsTheStreamDoes) {
  Create({"a\rb.ini", "c\nd.ini", "x"});
  EXPECT_EQ(dir_ / "a\rb.ini", form_->Label1->caption());
  EXPECT_EQ(dir_ / "a\\rb.ini", Label(0).shown().shown);
  EXPECT_EQ(dir_ / "c\\nd.ini", Label(1).shown().shown);
  EXPECT_EQ(testing_support::ControlTextWidth(dir_ / "a\\rb.ini"),
            form_->Label1->bounds().width);
  Run({[&] { ClickOn(Window(), Start()); }, Close()});
  EXPECT_EQ("Datei " + (dir_ / "a\\rb.ini") +
                " kann nicht ge\xC3\xB6"
                "ffnet werden\n" +
                ReasonNote("a\\rb.ini", "No such file or directory"),
            form_->Memo1->Text());
}

TEST_F(WindowTest, ALockWaitNamesTheFileAfterHalfASecondThenItsOutcome) {
  const std::string target = dir_ / "my.ini";
  const std::string waiting = "    Warten: Datei " + target +
                              " ist von einem anderen Programm gesperrt\n";
  const std::string cannot_open =
      "Datei " + target + " kann nicht ge\xC3\xB6" "ffnet werden\n";
  const std::string lock_held =
      "ein anderes Programm hielt die Datei l\xC3\xA4nger als die Wartezeit "
      "gesperrt";
  struct Case {
    const char* label;
    // Whether the other program lets go once the file is named, or holds
    // on past the run's wait.
    bool lets_go;
    std::string after_waiting;  // in the log box
    std::string copy;
    std::string reasons;
  };
  const Case kCases[] = {
      {"let go", true, kFirstRunLog + BackupNote(), kFirstRunLog, ""},
      {"held on", false, cannot_open + ReasonNote("my.ini", lock_held),
       cannot_open, "zeilomat: " + target + ": " + lock_held + "\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.label);
    WriteBytes(target, kTarget);
    std::filesystem::remove(dir_ / "my_2024-05-17.ini");
    std::fclose(copy_);
    copy_ = std::tmpfile();
    std::fclose(reasons_);
    reasons_ = std::tmpfile();
    application_ = std::make_unique<widgets::TApplication>(*toolkit_);
    // The wait for the lock runs out after two seconds of real time, far
    // more than six calls take; the window's clock moves 100 ms at each
    // call while the run waits.
    WatchedFiles file_system(std::chrono::seconds(2));
    SteppedClock clock;
    Create({"my.ini", "werte.ini", "x"}, &file_system, &clock);
    HoldLock("my.ini");
    std::vector<std::string> seen;  // the log box at each call
    file_system.on_wait = [&] {
      seen.push_back(form_->Memo1->Text());
      if (c.lets_go && seen.back() == waiting) LetGo();
      clock.Advance(std::chrono::milliseconds(100));
    };
    Run({[&] { ClickOn(Window(), Start()); }, Close()});
    LetGo();
    // Five calls, up to 400 ms, show nothing; the sixth, at 500 ms, names
    // the file.
    ASSERT_LE(6u, seen.size());
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ("", seen[i]) << i;
    EXPECT_EQ(waiting, seen[5]);
    // Once let go, the lock is taken at the next try.
    if (c.lets_go) {
      EXPECT_EQ(6u, seen.size());
    }
    EXPECT_EQ(waiting + c.after_waiting, form_->Memo1->Text());
    EXPECT_EQ(c.copy, Copy());
    EXPECT_EQ(c.reasons, Reasons());
  }
}

TEST_F(WindowTest, ClosingTheWindowWhileARunWaitsEndsTheWaitAndWritesNothing) {
  // A wait that would last a minute, unless the close ends it.
  WatchedFiles file_system(std::chrono::seconds(60));
  Create({"my.ini", "werte.ini", "x"}, &file_system);
  HoldLock("my.ini");
  int waits = 0;
  file_system.on_wait = [&] {
    if (++waits == 1) testing_support::SendClose(Window());
  };
  bool ended_by_itself = true;
  // The second step may come in the same turn of the loop as the run's
  // end: it closes only a window still shown.
  Run({[&] { ClickOn(Window(), Start()); },
       [&] {
         if (!Window().shown()) return;
         ended_by_itself = false;
         Fl::handle(FL_CLOSE, &Window());
       }});
  EXPECT_TRUE(ended_by_itself);
  EXPECT_FALSE(Window().shown());
  EXPECT_LE(1, waits);
  EXPECT_EQ(Outcome::kStopped, form_->outcome());
  EXPECT_EQ(kTarget, ReadBytes(dir_ / "my.ini"));
  EXPECT_EQ((std::vector<std::string>{"my.ini", "werte.ini"}), dir_.Names());
  const std::string stopped =
      "das Fenster wurde geschlossen, w\xC3\xA4hrend der Lauf auf die Sperre "
      "wartete: der Lauf ist angehalten, nichts wurde geschrieben";
  EXPECT_EQ("", Copy());
  EXPECT_EQ("zeilomat: " + (dir_ / "my.ini") + ": " + stopped + "\n",
            Reasons());
  EXPECT_EQ(ReasonNote("my.ini", stopped), form_->Memo1->Text());
}

// Every reason a run stops at and every warning of a record or of the file
// reaches the log box after the run's lines, as standard error shows it;
// standard output is what the same files give without a window.
TEST_F(WindowTest, ReasonsAndWarningsShowInTheLogBoxAndNotOnStandardOutput) {
  const std::string dir = dir_.path();
  const std::string cannot_open = " kann nicht ge\xC3\xB6" "ffnet werden\n";
  struct Case {
    const char* label;
    std::vector<std::string> arguments;
    std::string target;   // its bytes; no file when null
    bool target_a_folder;
    std::string changes;
    std::string log;      // in the log box, before the notes
    std::string notes;    // after it
  };
  const std::string kNoFile = "\x01";
  const std::string kTestNotice =
      "Test-Modus: es werden keine \xC3\x84nderungen geschrieben !\n\n";
  const Case kCases[] = {
      {"missing target", {"my.ini", "werte.ini", "-t"}, kNoFile, false,
       kChanges, "Datei " + dir + "/my.ini" + cannot_open,
       "    Grund: " + dir + "/my.ini: No such file or directory\n"},
      {"a folder as target", {"my.ini", "werte.ini", "-t"}, "", true,
       kChanges, "Datei " + dir + "/my.ini" + cannot_open,
       "    Grund: " + dir + "/my.ini: keine gew\xC3\xB6hnliche Datei\n"},
      {"missing change list", {"my.ini", "none.ini", "-t"}, kTarget, false,
       kChanges,
       "Zeilen in my.ini = 2\nDatei " + dir + "/none.ini" + cannot_open,
       "    Grund: " + dir + "/none.ini: No such file or directory\n"},
      {"a NUL byte", {"my.ini", "werte.ini", "-t"},
       std::string("[Net]\r\n\0\r\n", 9), false, kChanges,
       "Datei " + dir + "/my.ini kann nicht gelesen werden\n",
       "    Grund: " + dir +
           "/my.ini: ein NUL-Byte an Stelle 7 (ab 0 gez\xC3\xA4hlt): keine "
           "Textdatei\n"},
      {"a control character in the path",
       {"a\x1b[2Jb.ini", "werte.ini", "-t"}, kNoFile, false, kChanges,
       "Datei " + dir + "/a\x1b[2Jb.ini" + cannot_open,
       "    Grund: " + dir + "/a\\x1b[2Jb.ini: No such file or directory\n"},
      {"records that cannot work", {"my.ini", "werte.ini", "-t"},
       "[Net]\r\nPort=80\r\n[Web]\r\nHost=a\r\n", false,
       "[Mail]\tPort\t25\r\n[Net]\tPort \t81\r\n[Net]\tHost\tb\r\n",
       "Zeilen in my.ini = 4\nZeilen in werte.ini = 3\n\n"
       "A: Port =81\nM: Host=b\n-- Ende --\n",
       "    Hinweis: " + dir +
           "/werte.ini:1: der Anker \"[Mail]\" steht in keiner Zeile; die "
           "Zeile \xC3\xA4ndert nichts\n"
           "    Hinweis: " + dir +
           "/werte.ini:2: der Schl\xC3\xBCssel \"Port \" wird nie gefunden "
           "(\"#\" oder \"=\" darin oder ein Leer- oder Steuerzeichen am "
           "Rand): jeder Lauf f\xC3\xBCgt ihn neu ein\n"
           "    Hinweis: " + dir +
           "/werte.ini:3: der Schl\xC3\xBCssel \"Host\" steht erst unter "
           "[Web], nach dem Abschnitt des Ankers; die Zeile wirkt dort\n"},
      {"a folder read whole, written", {"conf.d/my.ini", "werte.ini"},
       kTarget, false, kChanges, std::string(kFirstRunLog),
       "    Hinweis: " + dir +
           "/conf.d/my.ini: der Ordner endet auf \".d\": die Sicherung "
           "hei\xC3\x9Ft " + dir + "/conf.d/my_2024-05-17.ini~, mit \"~\" am "
           "Ende, das Programme \xC3\xBC" "berspringen, die den Ordner ganz "
           "lesen\n"
           "    Sicherung: " + dir + "/conf.d/my_2024-05-17.ini~\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.label);
    std::filesystem::remove_all(dir_.path());
    std::filesystem::create_directories(dir_ / "conf.d");
    auto set_up = [&] {
      std::string target = dir_ / c.arguments[0];
      std::filesystem::remove_all(target);
      std::filesystem::remove(dir_ / "conf.d/my_2024-05-17.ini~");
      if (c.target_a_folder)
        std::filesystem::create_directory(target);
      else if (c.target != kNoFile)
        WriteBytes(target, c.target);
      WriteBytes(dir_ / "werte.ini", c.changes);
    };
    set_up();
    std::fclose(copy_);
    copy_ = std::tmpfile();
    std::fclose(reasons_);
    reasons_ = std::tmpfile();
    application_ = std::make_unique<widgets::TApplication>(*toolkit_);
    Create(c.arguments);
    Run({[&] {
           if (!form_->settings().AutoRun) ClickOn(Window(), Start());
         },
         Close()});
    const bool test_mode = c.arguments.size() == 3;
    EXPECT_EQ((test_mode ? kTestNotice : "") + c.log + c.notes,
              form_->Memo1->Text());
    set_up();
    testing_support::Finish windowless = testing_support::RunProgram(
        {.arguments = c.arguments, .directory = dir_.path()});
    EXPECT_EQ(windowless.out, Copy());
    // The windowless run names its backup by today's date, the window's
    // by its fixed clock.
    std::string err = windowless.err;
    const std::string today = testing_support::TodayStamp();
    for (size_t at; (at = err.find(today)) != std::string::npos;)
      err.replace(at, today.size(), "_2024-05-17");
    EXPECT_EQ(err, Reasons());
  }
}

}  // namespace
}  // namespace app
