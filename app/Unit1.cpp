#include "app/Unit1.h"

#include "app/command_line.h"
#include "engine/change_run.h"
#include "platform/display_text.h"
#include "platform/exception.h"
#include "platform/messages.h"
#include "platform/random_source.h"
#include "platform/standard_streams.h"

namespace app {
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
  // A run that waits for another program's lock keeps the window drawn.
  environment_.file_system.set_while_waiting(
      [&toolkit = application.toolkit()] { toolkit.DrawWhileBusy(); });
}

void TForm1::Button2Click() {
  // A write that fails throws out of RunChanges: the run has stopped early,
  // and the error display shows the message. Its log reaches standard
  // output before the reason and the error, so that a reader of both
  // streams sees them in the order they happened.
  engine::RunOutcome outcome;
  platform::SystemRandom random;
  try {
    outcome = engine::RunChanges(settings_, log_, environment_.file_system,
                                 environment_.clock, random);
  } catch (const std::exception& e) {
    outcome_ = Outcome::kStopped;
    std::fflush(environment_.log_copy);
    WriteReason(environment_.reasons, settings_.TargetPath, e);
    throw;
  } catch (...) {
    outcome_ = Outcome::kStopped;
    std::fflush(environment_.log_copy);
    throw;
  }
  outcome_ = outcome.completed ? Outcome::kCompleted : Outcome::kStopped;
  std::fflush(environment_.log_copy);
  if (outcome.failure)
    WriteReason(environment_.reasons, settings_.TargetPath, *outcome.failure);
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

void TForm1::Memo1DblClick() { log_.Clear(); }

void TForm1::FormActivate() {
  if (settings_.AutoRun) Button2->Click();
}

}  // namespace app
