// Running the real program as a separate process, windowless unless asked
// otherwise: with a file size limit, as an unprivileged user, killed after
// a delay, with its output somewhere other than a pipe of its own, or
// watched so that a hang ends the test instead of the test run.

#ifndef TESTS_SUPPORT_PROGRAM_H_
#define TESTS_SUPPORT_PROGRAM_H_

#include <sys/types.h>

#include <string>
#include <vector>

namespace testing_support {

// The program under test.
std::string ProgramPath();

// Whether it is built with the sanitizers, which cannot run under an
// address space limit.
bool ProgramSanitized();

// Where the program's standard output goes.
enum class Output {
  kPipe,        // a pipe of its own, read into Finish::out
  kWithErrors,  // the same pipe as standard error (`2>&1`): both in out
  kTerminal,    // one raw pseudo-terminal for both streams: both in out
  kFull,        // /dev/full: every write fails
  kClosed,      // closed (`>&-`)
};

struct Launch {
  std::vector<std::string> arguments = {};  // after the program's name
  std::string directory = {};          // the working directory, or empty
  long file_size_limit = -1;           // bytes; -1 for none
  long address_space_limit = -1;       // bytes; -1 for none
  bool as_nobody = false;              // user and group 65534
  std::vector<gid_t> groups = {};      // supplementary groups when as_nobody
  long kill_after_microseconds = -1;   // SIGKILL after this long; -1 never
  int hang_seconds = 300;              // a run this long counts as a hang
  bool with_display = false;           // keep DISPLAY: the program's window
  Output output = Output::kPipe;
  bool directory_removed = false;      // remove `directory` once in it
  std::vector<std::string> wrapper = {};  // runs the program, as strace does
  std::string program = {};  // another copy of the program, or empty
};

struct Finish {
  int exit_code = -1;  // -1 when ended by a signal
  int signal = 0;      // the signal that ended it, or 0
  bool hung = false;   // killed by the hang watch
  std::string out;     // standard output
  std::string err;     // standard error
  double seconds = 0;
  long max_rss_kb = 0;
};

Finish RunProgram(const Launch& launch);

// Today's date as the program names its backups: "_yyyy-mm-dd".
std::string TodayStamp();

}  // namespace testing_support

#endif  // TESTS_SUPPORT_PROGRAM_H_
