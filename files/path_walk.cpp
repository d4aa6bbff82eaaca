#include "files/path_walk.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <utility>

#include "files/file_system.h"
#include "platform/messages.h"

namespace platform {
namespace {

// As many links as the kernel follows on one path.
constexpr int kMaxLinks = 40;

bool Unsafe(uid_t from, uid_t to) { return from != 0 && from != to; }

void PushNamesInFront(const std::string& path, std::deque<std::string>& names) {
  std::deque<std::string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    if (end > start) parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  names.insert(names.begin(), parts.begin(), parts.end());
}

Descriptor OpenFolder(const char* path) {
  return Descriptor(open(path, O_PATH | O_DIRECTORY | O_CLOEXEC));
}

// The text of the link `link` is open on; empty when it cannot be read.
std::string ReadLink(int link) {
  std::string text(256, '\0');
  for (;;) {
    ssize_t got = readlinkat(link, "", text.data(), text.size());
    if (got < 0) return {};
    if (static_cast<size_t>(got) < text.size()) {
      text.resize(static_cast<size_t>(got));
      return text;
    }
    text.resize(text.size() * 2);
  }
}

WalkResult Refused(WalkedPath* walked, std::string reason) {
  walked->reason = std::move(reason);
  return WalkResult::kRefused;
}

}  // namespace

bool Privileged() {
  if (geteuid() == 0) return true;
  __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
  // A process that cannot tell what it may do walks safely.
  if (syscall(SYS_capget, &header, data) != 0) return true;
  for (int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER,
                         CAP_CHOWN}) {
    if (data[CAP_TO_INDEX(capability)].effective & CAP_TO_MASK(capability))
      return true;
  }
  return false;
}

WalkResult WalkPath(const std::string& path, bool safe, WalkedPath* walked) {
  if (path.empty()) return Refused(walked, SystemReason(ENOENT));
  if (path.back() == '/') return Refused(walked, SystemReason(EISDIR));
  Descriptor current = OpenFolder(path[0] == '/' ? "/" : ".");
  struct stat status;
  if (!current.valid() || fstat(current.get(), &status) != 0)
    return Refused(walked, SystemReason(errno));
  // Whoever owns the folder we stand in, or the link we came through,
  // answers for the next step.
  uid_t from = status.st_uid;

  std::deque<std::string> names;
  PushNamesInFront(path, names);
  bool given_name_seen = false;
  int links = 0;
  while (!names.empty()) {
    std::string name = std::move(names.front());
    names.pop_front();
    // Links only ever put names in front, so the path's own last name is
    // the one that empties the list first.
    bool given_name = !given_name_seen && names.empty();
    if (given_name) {
      given_name_seen = true;
      walked->given_folder =
          Descriptor(fcntl(current.get(), F_DUPFD_CLOEXEC, 0));
      walked->given_name = name;
      if (!walked->given_folder.valid())
        return Refused(walked, SystemReason(errno));
    }
    Descriptor next(openat(current.get(), name.c_str(),
                           O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!next.valid()) {
      if (errno != ENOENT || !given_name)
        return Refused(walked, SystemReason(errno));
      walked->folder = std::move(current);
      walked->name = name;
      return WalkResult::kMissing;
    }
    if (fstat(next.get(), &status) != 0)
      return Refused(walked, SystemReason(errno));
    if (safe && Unsafe(from, status.st_uid))
      return Refused(walked, messages::kReasonForeignLink);

    if (S_ISLNK(status.st_mode)) {
      std::string target = ReadLink(next.get());
      if (++links > kMaxLinks) return Refused(walked, SystemReason(ELOOP));
      if (target.empty()) return Refused(walked, SystemReason(errno));
      PushNamesInFront(target, names);
      from = status.st_uid;
      if (target[0] == '/') {
        current = OpenFolder("/");
        struct stat root;
        if (!current.valid() || fstat(current.get(), &root) != 0)
          return Refused(walked, SystemReason(errno));
        if (safe && Unsafe(from, root.st_uid))
          return Refused(walked, messages::kReasonForeignLink);
        from = root.st_uid;
      }
      // A link to "/" itself names a folder, not a file.
      if (names.empty()) return Refused(walked, SystemReason(EISDIR));
      continue;
    }
    if (names.empty()) {
      walked->folder = std::move(current);
      walked->name = name;
      walked->status = status;
      return WalkResult::kFound;
    }
    if (!S_ISDIR(status.st_mode)) return Refused(walked, SystemReason(ENOTDIR));
    current = std::move(next);
    from = status.st_uid;
  }
  return Refused(walked, SystemReason(ENOENT));
}

}  // namespace platform
