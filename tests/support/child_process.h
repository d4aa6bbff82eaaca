// RunInChild: runs a piece of a test in a forked child, for what must not
// touch the test process itself: a file size limit, dropped privileges.
// The child's text (what `body` returns) comes back through a pipe.

#ifndef TESTS_SUPPORT_CHILD_PROCESS_H_
#define TESTS_SUPPORT_CHILD_PROCESS_H_

#include <functional>
#include <string>

namespace testing_support {

struct ChildLimits {
  long file_size_limit = -1;  // bytes; -1 for none
  bool as_nobody = false;     // drop to uid and gid 65534 first (needs root)
};

std::string RunInChild(const ChildLimits& limits,
                       const std::function<std::string()>& body);

// Whether the tests run as root, where permission bits do not stop them.
bool RunningAsRoot();

}  // namespace testing_support

#endif  // TESTS_SUPPORT_CHILD_PROCESS_H_
