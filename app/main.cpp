// The program's main block: sets up the application object and the window
// and runs them. Without a display the same program runs windowless: the
// form is created and activated as on screen, a manual start presses
// "Start" once, and the exit code tells scripts how it went:
//   0 the run completed, 1 it stopped early, 2 wrong syntax.
// With a window the exit code is always 0.

#include <signal.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/Unit1.h"
#include "platform/headless/headless_toolkit.h"
#include "platform/path.h"
#include "platform/posix/posix_clock.h"
#include "platform/posix/posix_file_system.h"
#include "platform/posix/window_loader.h"

int main(int argc, char** argv) {
  // A file size limit must show as a failed write, and a closed standard
  // output must not end a run half-way.
  signal(SIGXFSZ, SIG_IGN);
  signal(SIGPIPE, SIG_IGN);

  std::unique_ptr<platform::Toolkit> window = platform::OpenWindowToolkit();
  platform::HeadlessToolkit headless;
  platform::Toolkit& toolkit = window ? *window : headless;

  platform::PosixFileSystem files;
  platform::PosixClock clock;
  platform::TApplication Application(toolkit);
  Application.Initialize();
  Application.set_title("Zeilomat");
  app::TForm1* Form1 = Application.CreateForm<app::TForm1>(app::Environment{
      std::vector<std::string>(argv + 1, argv + argc),
      platform::CurrentDirectory(), files, clock, stdout});
  Application.Run();
  if (window) {
    std::fflush(stdout);
    return 0;
  }

  if (!Form1->settings().AutoRun && !Form1->Button2->visible()) {
    std::fputs("Aufruf: zeilomat MY.INI WERTE.INI [-t]\n", stderr);
    return 2;
  }
  if (!Form1->settings().AutoRun)
    Application.Dispatch([Form1] { Form1->Button2->Click(); });
  std::fflush(stdout);
  return Form1->last_run_completed() ? 0 : 1;
}
