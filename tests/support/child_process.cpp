/*
 * Forks, applies the limits and runs the body in the child, and carries its text back over a pipe.
 * The parent reads to the end of the pipe before it waits, because a child with more text than the
 * pipe holds would otherwise block in write while the parent waits for its exit.
 */
#include "tests/support/child_process.h"

#include <signal.h>
#include <sys/resource.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <exception>

namespace testing_support {

bool RunningAsRoot() { return geteuid() == 0; }

std::string RunInChild(const ChildLimits& limits,
                       const std::function<std::string()>& body) {
  int fds[2];
  if (pipe(fds) != 0) {
    ADD_FAILURE() << "pipe failed";
    return {};
  }
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    std::string result;
    // The user changes last: once root is given up, the groups could no longer be changed.
    if (limits.as_nobody && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 ||
                             setuid(65534) != 0)) {
      result = "cannot drop privileges";
    } else {
      if (limits.file_size_limit >= 0) {
        // With the signal ignored, a write past the limit fails with EFBIG instead of ending the
        // child.
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = {static_cast<rlim_t>(limits.file_size_limit),
                               static_cast<rlim_t>(limits.file_size_limit)};
        setrlimit(RLIMIT_FSIZE, &limit);
      }
      // Nothing may leave the child but its text: an exception would run
      // the rest of the test program in it.
      try {
        result = body();
      } catch (const std::exception& e) {
        result = std::string("exception in child: ") + e.what();
      } catch (...) {
        result = "exception in child";
      }
    }
    size_t done = 0;
    while (done < result.size()) {
      ssize_t put = write(fds[1], result.data() + done, result.size() - done);
      if (put <= 0) break;
      done += static_cast<size_t>(put);
    }
    // Skips exit handlers and the flushing of stdio buffers copied from the parent, whose text
    // would come out twice.
    _exit(0);
  }
  close(fds[1]);
  std::string result;
  char buffer[4096];
  ssize_t got;
  while ((got = read(fds[0], buffer, sizeof buffer)) > 0) result.append(buffer, got);
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  // 0 only for a child that exited with 0; a signal shows as its number.
  EXPECT_EQ(0, WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status))
      << "child failed";
  return result;
}

}  // namespace testing_support
