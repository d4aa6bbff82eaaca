#include "tests/support/program.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace testing_support {
namespace {

// The environment the program gets: ours, without a display unless the
// window is wanted, and in the "C" locale, so that the system's error texts
// are the known English ones. Under a tracer (strace) the leak check cannot
// work and would only add its own complaint to standard error; the other
// sanitizer options stay.
std::vector<char*> ProgramEnvironment(bool with_display, bool traced) {
  // Static, because the returned vector holds pointers into this string and into kCLocale.
  static std::string no_leak_check = "ASAN_OPTIONS=detect_leaks=0";
  static char kCLocale[] = "LC_ALL=C";
  std::vector<char*> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    std::string text(*entry);
    if (!with_display && text.rfind("DISPLAY=", 0) == 0) continue;
    if (traced && text.rfind("ASAN_OPTIONS=", 0) == 0) {
      // The sanitizer lets a later option win, so "ASAN_OPTIONS=a=1" becomes
      // "ASAN_OPTIONS=a=1:detect_leaks=0" and keeps a=1.
      no_leak_check = text + ":detect_leaks=0";
      continue;
    }
    if (text.rfind("LC_ALL=", 0) == 0) continue;
    environment.push_back(*entry);
  }
  environment.push_back(kCLocale);
  if (traced) environment.push_back(no_leak_check.data());
  environment.push_back(nullptr);
  return environment;
}

// The command line and the environment of the program, made before the
// fork: the child allocates nothing, so that a limit it sets on its address
// space can never fail it before the program starts (whether the heap it
// shares with the test has room left depends on what the test did before).
struct Command {
  std::vector<std::string> arguments;
  std::vector<char*> argv;
  std::vector<char*> environment;

  explicit Command(const Launch& launch)
      : arguments(launch.wrapper),
        environment(
            ProgramEnvironment(launch.with_display, !launch.wrapper.empty())) {
    arguments.push_back(launch.program.empty() ? ProgramPath()
                                               : launch.program);
    arguments.insert(arguments.end(), launch.arguments.begin(),
                     launch.arguments.end());
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
  }
};

[[noreturn]] void StartChild(const Launch& launch, const Command& command,
                             int out_fd, int err_fd) {
  dup2(out_fd, 1);
  dup2(err_fd, 2);
  int null = open("/dev/null", O_RDONLY);
  dup2(null, 0);
  if (launch.output == Output::kFull) {
    int full = open("/dev/full", O_WRONLY);
    if (full < 0 || dup2(full, 1) != 1) _exit(125);
  }
  if (launch.output == Output::kClosed) close(1);
  if (!launch.directory.empty() && chdir(launch.directory.c_str()) != 0)
    _exit(120);
  if (launch.directory_removed && rmdir(launch.directory.c_str()) != 0)
    _exit(125);
  if (launch.file_size_limit >= 0) {
    struct rlimit limit = {static_cast<rlim_t>(launch.file_size_limit),
                           static_cast<rlim_t>(launch.file_size_limit)};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(121);
  }
  if (launch.address_space_limit >= 0) {
    struct rlimit limit = {static_cast<rlim_t>(launch.address_space_limit),
                           static_cast<rlim_t>(launch.address_space_limit)};
    if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(124);
  }
  if (launch.as_nobody &&
      (setgroups(launch.groups.size(), launch.groups.data()) != 0 ||
       setgid(65534) != 0 || setuid(65534) != 0))
    _exit(122);
  execve(command.argv.front(), command.argv.data(),
         command.environment.data());
  _exit(123);
}

}  // namespace

std::string ProgramPath() { return ZEILOMAT_PROGRAM; }

bool ProgramSanitized() { return ZEILOMAT_PROGRAM_SANITIZED; }

Finish RunProgram(const Launch& launch) {
  int out[2];
  int err[2];
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) std::abort();
  int child_out = out[1];
  int child_err = launch.output == Output::kWithErrors ? out[1] : err[1];
  int terminal = -1;
  if (launch.output == Output::kTerminal) {
    // Raw, so that the bytes read are the bytes the program wrote.
    struct termios raw = {};
    cfmakeraw(&raw);
    int master;
    if (openpty(&master, &terminal, nullptr, &raw, nullptr) != 0 ||
        fcntl(master, F_SETFD, FD_CLOEXEC) != 0 ||
        fcntl(terminal, F_SETFD, FD_CLOEXEC) != 0)
      std::abort();
    // The program's side of the terminal is its output from now on.
    close(out[0]);
    out[0] = master;
    child_out = child_err = terminal;
  }
  const Command command(launch);
  auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) StartChild(launch, command, child_out, child_err);
  close(out[1]);
  close(err[1]);
  if (terminal >= 0) close(terminal);

  Finish finish;
  if (launch.kill_after_microseconds >= 0) {
    struct timespec delay = {launch.kill_after_microseconds / 1000000,
                             (launch.kill_after_microseconds % 1000000) * 1000};
    while (nanosleep(&delay, &delay) != 0) {
    }
    kill(pid, SIGKILL);
  }
  // Read both pipes until the program closes them, watching for a hang.
  struct pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* texts[2] = {&finish.out, &finish.err};
  int open_pipes = 2;
  auto deadline = start + std::chrono::seconds(launch.hang_seconds);
  while (open_pipes > 0) {
    if (std::chrono::steady_clock::now() > deadline && !finish.hung) {
      finish.hung = true;
      kill(pid, SIGKILL);
    }
    if (poll(fds, 2, 1000) < 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[65536];
      ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        texts[i]->append(buffer, static_cast<size_t>(got));
      } else {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open_pipes;
      }
    }
  }
  int status = 0;
  struct rusage usage = {};
  while (wait4(pid, &status, 0, &usage) < 0) {
  }
  finish.seconds = std::chrono::duration<double>(
                       std::chrono::steady_clock::now() - start)
                       .count();
  finish.max_rss_kb = usage.ru_maxrss;
  if (WIFEXITED(status)) finish.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) finish.signal = WTERMSIG(status);
  return finish;
}

std::string TodayStamp() {
  time_t now = time(nullptr);
  struct tm local;
  localtime_r(&now, &local);
  char stamp[32];
  // tm_year counts from 1900 and tm_mon from 0, so 124, 2 and 5 give "_2024-03-05".
  std::snprintf(stamp, sizeof stamp, "_%04d-%02d-%02d", local.tm_year + 1900,
                local.tm_mon + 1, local.tm_mday);
  return stamp;
}

}  // namespace testing_support
