// The program's main block: sets up the application object and the window
// and runs them. Without a display the same program runs windowless: the
// form is created and activated as on screen, a test-mode start ("-t")
// presses "Start" once (any other third argument is wrong syntax there),
// and the exit code tells scripts how it went:
//   0 the run completed, 1 it stopped early, 2 wrong syntax, 3 the run
//   completed but standard output did not take the whole log.
// With a window the exit code is always 0. Either way a run that fails
// writes "zeilomat: <path>: <reason>" to standard error, the system's
// error text in the user's language (LC_MESSAGES) or the program's own.
// A lone "--help", "-h" or "--version" prints its text and opens no
// window; "--revert" undoes a change list (app/revert_command.h), never
// with a window; any other first argument beginning with "--" is wrong
// syntax (exit code 2).

#include <libintl.h>
#include <signal.h>

#include <clocale>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/Unit1.h"
#include "app/account.h"
#include "app/list_check.h"
#include "app/matches.h"
#include "app/command_line.h"
#include "app/revert_command.h"
#include "files/posix/posix_file_system.h"
#include "platform/display_text.h"
#include "platform/messages.h"
#include "platform/path.h"
#include "platform/posix_clock.h"
#include "platform/random_source.h"
#include "platform/standard_streams.h"
#include "widgets/headless/headless_toolkit.h"
#include "widgets/window_loader.h"

namespace {

// Everything the program wrote to standard output, flushed; false when any
// of it could not be written.
bool OutputComplete(bool output_closed) {
  return std::fflush(stdout) == 0 && !std::ferror(stdout) && !output_closed;
}

int PrintText(const std::string& text, bool output_closed) {
  std::string shown = platform::DisplayText(text);
  std::fwrite(shown.data(), 1, shown.size(), stdout);
  return OutputComplete(output_closed) ? 0 : 3;
}

void SetUpProcess() {
  // A file size limit must show as a failed write, and a closed standard
  // output must not end a run half-way.
  signal(SIGXFSZ, SIG_IGN);
  signal(SIGPIPE, SIG_IGN);
  // The system's error texts in the user's language, and in UTF-8 whatever
  // the character set of the rest of the locale (which stays "C").
  std::setlocale(LC_MESSAGES, "");
  bind_textdomain_codeset("libc", "UTF-8");
}

// Without a window, once the form is up: wrong syntax gets the usage line,
// a manual start presses "Start" once (only "-t" gets this far), and the
// exit code says how the run went.
int RunWindowless(widgets::TApplication& application, app::TForm1& form) {
  if (form.outcome() == app::Outcome::kWrongSyntax) {
    std::fputs(messages::kUsage, stderr);
    return 2;
  }
  if (!form.settings().AutoRun)
    application.Dispatch([&form] { form.Button2->Click(); });
  return form.outcome() == app::Outcome::kCompleted ? 0 : 1;
}

// A revert, always without a window.
int RunRevert(const app::Options& options, bool output_closed) {
  files::PosixFileSystem file_system;
  platform::PosixClock clock;
  platform::SystemRandom random;
  int exit_code =
      app::RunRevert(options, platform::CurrentDirectory(), file_system,
                     clock, random, stdout, stderr);
  if (!OutputComplete(output_closed)) {
    platform::WriteStreamLine(stderr, messages::kOutputIncomplete);
    if (exit_code == 0) exit_code = 3;
  }
  return exit_code;
}

// The options that ask for an answer on standard output instead of the
// log, without a window.
int Answer(const app::Options& options, bool output_closed) {
  files::PosixFileSystem file_system;
  platform::PosixClock clock;
  int exit_code;
  switch (options.request) {
    case app::Request::kMatch:
      exit_code = app::WriteMatches(options.arguments,
                                    platform::CurrentDirectory(), file_system,
                                    stdout, stderr);
      break;
    case app::Request::kCheck:
      exit_code = app::WriteListCheck(options.arguments,
                                      platform::CurrentDirectory(),
                                      file_system, stdout, stderr);
      break;
    case app::Request::kRevert:
      exit_code = app::WriteRevertAccount(options, platform::CurrentDirectory(),
                                          file_system, clock, stdout, stderr);
      break;
    default:
      exit_code = app::WriteRunAccount(options, platform::CurrentDirectory(),
                                       file_system, clock, stdout, stderr);
  }
  if (exit_code != 2 && !OutputComplete(output_closed)) {
    platform::WriteStreamLine(stderr, messages::kOutputIncomplete);
    if (exit_code == 0) exit_code = 3;
  }
  return exit_code;
}

}  // namespace

int main(int argc, char** argv) {
  bool output_closed = platform::FillClosedStandardStreams();
  SetUpProcess();

  std::vector<std::string> arguments(argv + 1, argv + argc);
  app::Options options = app::ReadRequest(arguments);
  switch (options.request) {
    case app::Request::kHelp:
      return PrintText(app::HelpText(), output_closed);
    case app::Request::kVersion:
      return PrintText(app::VersionText(), output_closed);
    case app::Request::kRevert:
      if (options.json) return Answer(options, output_closed);
      return RunRevert(options, output_closed);
    case app::Request::kAccount:
    case app::Request::kMatch:
    case app::Request::kCheck:
    case app::Request::kWrongOption:
      return Answer(options, output_closed);
    case app::Request::kRun:
      break;
  }

  std::unique_ptr<widgets::Toolkit> window = widgets::OpenWindowToolkit();
  widgets::HeadlessToolkit headless(stderr);
  widgets::Toolkit& toolkit = window ? *window : headless;

  files::PosixFileSystem file_system;
  platform::PosixClock clock;
  widgets::TApplication Application(toolkit);
  Application.set_title(messages::kTitle);
  app::TForm1* Form1 = Application.CreateForm<app::TForm1>(
      app::Environment{std::move(arguments), platform::CurrentDirectory(),
                       file_system, clock, stdout, stderr, window != nullptr});
  Application.Run();

  int exit_code = window ? 0 : RunWindowless(Application, *Form1);
  if (!OutputComplete(output_closed)) {
    platform::WriteStreamLine(stderr, messages::kOutputIncomplete);
    if (exit_code == 0 && !window) exit_code = 3;
  }
  return exit_code;
}
