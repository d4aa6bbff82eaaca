// TForm1: the program's one window. It shows the two paths, the run log
// and the "Start" button, reads the command line while it is created, and
// starts runs: on its first activation in automatic mode, on every click of
// "Start" otherwise (a click made while a run works is dropped, see
// widgets/widgets.h; a run that waits for a lock keeps the window drawn).
// A double-click on the log empties it. A run that fails
// also leaves one line "zeilomat: <path>: <reason>" for scripts (see
// platform/standard_streams.h), after its log lines went out, and after the
// run's warnings of records that cannot do what they say (FormLog::Warn),
// which a completed run leaves on the same stream too.
//
// The log box shows more than standard output, set apart as notes
// (messages.h): the warnings and the reason as standard error has them;
// where the run kept the old bytes; the file a run waits for, once it has
// waited kShowWaitAfter for another program's lock. Closing the window
// while a run waits ends the wait at once: the run stops with nothing
// written, standard error says so (kReasonWindowClosed), and the program
// ends. In test mode, a run after the log was emptied shows the test-mode
// notice again first, in the log box alone.

#ifndef APP_UNIT1_H_
#define APP_UNIT1_H_

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "app/form_log.h"
#include "engine/run_settings.h"
#include "files/file_system.h"
#include "platform/clock.h"
#include "widgets/widgets.h"

namespace app {

// What the program was started with and what it works on.
struct Environment {
  std::vector<std::string> arguments;  // after the program's own name
  std::string current_directory;
  files::FileSystem& file_system;
  const platform::Clock& clock;
  std::FILE* log_copy;  // every log line also goes here (standard output)
  std::FILE* reasons;   // why a run failed, and warnings (standard error)
  bool with_window;     // false when nobody sees the window or presses Start
};

// How far the form got: what the program's exit code tells a script.
enum class Outcome {
  kWrongSyntax,  // the command line allows no run
  kNotRun,       // a run may start, none has yet
  kStopped,      // the latest run stopped early
  kCompleted,    // the latest run reached "-- Ende --"
};

class TForm1 : public widgets::TForm {
 public:
  // How long a run waits for a lock before the log box names the file.
  static constexpr std::chrono::milliseconds kShowWaitAfter{500};

  TForm1(widgets::TApplication& application, Environment environment);

  // The controls and handlers keep the window's own names (controls by
  // kind and number, handlers by control and event); their roles:
  widgets::TButton* Button2;  // the "Start" button; hidden when nobody may
                              // press it (automatic run, wrong syntax)
  widgets::TLabel* Label1;    // the target's path ("Pfad: my.ini" until a
                              // command line that allows a run gives one)
  widgets::TLabel* Label2;    // the change list's path ("Pfad: werte.ini"
                              // until then)
  widgets::TMemo* Memo1;      // the run log; the user may type in it too

  void Button2Click();   // a click on "Start": one run
  void FormCreate();     // the window is made: reads the command line
  void Memo1DblClick();  // a double-click on the log: empties it
  void FormActivate();   // the first showing: starts an automatic run

  const engine::RunSettings& settings() const { return settings_; }
  Outcome outcome() const { return outcome_; }

 private:
  // Called while a run waits for the lock on `path` (see
  // files::FileSystem::set_while_waiting).
  void WhileWaiting(const std::string& path);

  widgets::TApplication& application_;
  Environment environment_;
  engine::RunSettings settings_;
  FormLog log_;
  Outcome outcome_ = Outcome::kNotRun;
  // The file the run waits for now, since when, and whether the log box
  // says so already.
  std::string waiting_for_;
  std::chrono::steady_clock::time_point waiting_since_;
  bool wait_shown_ = false;
  // The log box was emptied since it last showed the test-mode notice.
  bool notice_cleared_ = false;
};

}  // namespace app

#endif  // APP_UNIT1_H_
