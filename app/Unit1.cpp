#include "app/Unit1.h"

#include "app/command_line.h"
#include "app/run_failure.h"
#include "engine/change_run.h"
#include "platform/messages.h"
#include "platform/random_source.h"

namespace app {
namespace {

// Tells why a run failed: the failure's file (the target when it names
// none) and its reason (its message when it gives none).
void TellReason(FormLog& log, const std::string& target,
                const std::exception& failure) {
  RunFailure line = FailureOf(target, failure);
  log.Reason(line.path, line.reason);
}

// Thrown out of a wait for a lock when the window was closed meanwhile; it
// leaves the file layer and the run with nothing written.
struct WindowClosed {
  std::string path;  // of the file waited for
};

}  // namespace

TForm1::TForm1(widgets::TApplication& application, Environment environment)
    : TForm(application.toolkit(), {193, 108, 417, 305}, messages::kTitle),
      Button2(AddButton({328, 264, 75, 25}, messages::kStartButton)),
      Label1(AddLabel({8, 8, 54, 13}, messages::kTargetLabel)),
      Label2(AddLabel({8, 32, 67, 13}, messages::kChangeListLabel)),
      Memo1(AddMemo({8, 56, 401, 241})),
      application_(application),
      environment_(std::move(environment)),
      log_(*Memo1, environment_.log_copy, environment_.reasons) {
  Button2->OnClick = [this] { Button2Click(); };
  Memo1->OnDblClick = [this] { Memo1DblClick(); };
  OnCreate = [this] { FormCreate(); };
  OnActivate = [this] { FormActivate(); };
  environment_.file_system.set_while_waiting(
      [this](const std::string& path) { WhileWaiting(path); });
}

void TForm1::WhileWaiting(const std::string& path) {
  platform::Clock::time_point now = environment_.clock.Now();
  if (path != waiting_for_) {
    waiting_for_ = path;
    waiting_since_ = now;
    wait_shown_ = false;
  }
  if (!wait_shown_ && now - waiting_since_ >= kShowWaitAfter) {
    log_.Note(messages::NoteWaiting(path));
    wait_shown_ = true;
  }
  // The window stays drawn meanwhile, and may be closed.
  if (application_.toolkit().DrawWhileBusy()) throw WindowClosed{path};
}

void TForm1::Button2Click() {
  // A write that fails throws out of RunChanges: the run has stopped early,
  // and the error display shows the message. Its log reaches standard
  // output before the reason and the error, so that a reader of both
  // streams sees them in the order they happened.
  if (settings_.TestMode && notice_cleared_) {
    log_.Note(messages::kTestMode);
    notice_cleared_ = false;
  }
  waiting_for_.clear();
  engine::RunOutcome outcome;
  platform::SystemRandom random;
  try {
    outcome = engine::RunChanges(settings_, log_, environment_.file_system,
                                 environment_.clock, random);
  } catch (const WindowClosed& closed) {
    // The window is gone: no error box follows.
    outcome_ = Outcome::kStopped;
    log_.Reason(closed.path, messages::kReasonWindowClosed);
    return;
  } catch (const std::exception& e) {
    outcome_ = Outcome::kStopped;
    TellReason(log_, settings_.TargetPath, e);
    throw;
  } catch (...) {
    outcome_ = Outcome::kStopped;
    std::fflush(environment_.log_copy);
    throw;
  }
  outcome_ = outcome.completed ? Outcome::kCompleted : Outcome::kStopped;
  std::fflush(environment_.log_copy);
  if (outcome.failure) TellReason(log_, settings_.TargetPath, *outcome.failure);
  if (!outcome.backup.empty())
    log_.Note(messages::NoteBackupMade(outcome.backup));
  if (!outcome.day_backup.empty())
    log_.Note(messages::NoteBackupKept(outcome.day_backup));
  if (outcome.completed && settings_.AutoRun) application_.Terminate();
}

void TForm1::FormCreate() {
  CommandLine command_line =
      ReadCommandLine(environment_.arguments, environment_.current_directory,
                      environment_.with_window);
  settings_ = command_line.settings;
  if (command_line.wrong_syntax) outcome_ = Outcome::kWrongSyntax;
  if (command_line.show_paths()) {
    Label1->set_caption(settings_.TargetPath);
    Label2->set_caption(settings_.ChangeListPath);
  }
  if (command_line.hide_start()) Button2->set_visible(false);
  for (const std::string& line : command_line.log_lines) log_.Append(line);
  std::fflush(environment_.log_copy);
}

void TForm1::Memo1DblClick() {
  log_.Clear();
  notice_cleared_ = true;
}

void TForm1::FormActivate() {
  if (settings_.AutoRun) Button2->Click();
}

}  // namespace app
