#include "files/posix/path_walk.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <linux/magic.h>
#include <sys/syscall.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <iterator>
#include <utility>
#include <vector>

#include "platform/messages.h"

namespace files {
namespace {

// As many links as the kernel follows on one path.
constexpr int kMaxLinks = 40;

bool Unsafe(uid_t from, uid_t to) { return from != 0 && from != to; }

void PushNamesInFront(const std::string& path, std::deque<std::string>& names) {
  std::vector<std::string> parts = PathNames(path);
  names.insert(names.begin(), std::make_move_iterator(parts.begin()),
               std::make_move_iterator(parts.end()));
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

// Where a walk stands between two names.
struct Walk {
  bool safe = true;
  Descriptor current;  // the folder it stands in
  struct stat current_status = {};  // of that folder
  // Whoever owns the folder we stand in, or the link we came through,
  // answers for the next step.
  uid_t from = 0;
  std::deque<std::string> names;  // still to go, the next one first
  bool given_name_seen = false;
  int links = 0;
};

// Starts in "/" or in the current folder, with the names of `path` to go.
bool StartWalk(const std::string& path, Walk& walk, Failure* failure) {
  if (path.empty()) return Failed(failure, ENOENT);
  if (path.back() == '/') return Failed(failure, EISDIR);
  walk.current = OpenFolder(path[0] == '/' ? "/" : ".");
  if (!walk.current.valid() ||
      fstat(walk.current.get(), &walk.current_status) != 0)
    return Failed(failure);
  walk.from = walk.current_status.st_uid;
  PushNamesInFront(path, walk.names);
  return true;
}

// Holds the folder the walk stands in as the one of the path's own last
// name `name`, where the backup belongs.
bool HoldGivenFolder(const Walk& walk, const std::string& name,
                     WalkedPath* walked, Failure* failure) {
  walked->given_folder =
      Descriptor(fcntl(walk.current.get(), F_DUPFD_CLOEXEC, 0));
  walked->given_name = name;
  if (!walked->given_folder.valid()) return Failed(failure);
  return true;
}

// Goes on from where the link `link` (described by `status`) points: its
// names come first, from "/" when it is absolute.
bool FollowLink(Walk& walk, int link, const struct stat& status,
                Failure* failure) {
  std::string target = ReadLink(link);
  if (++walk.links > kMaxLinks) return Failed(failure, ELOOP);
  if (target.empty()) return Failed(failure);
  PushNamesInFront(target, walk.names);
  walk.from = status.st_uid;
  if (target[0] == '/') {
    walk.current = OpenFolder("/");
    if (!walk.current.valid() ||
        fstat(walk.current.get(), &walk.current_status) != 0)
      return Failed(failure);
    if (walk.safe && Unsafe(walk.from, walk.current_status.st_uid))
      return Refused(failure, messages::kReasonForeignLink);
    walk.from = walk.current_status.st_uid;
  }
  // A link to "/" itself names a folder, not a file.
  if (walk.names.empty()) return Failed(failure, EISDIR);
  return true;
}

// The rule for folders that others may write, for the entry `status`
// describes in the folder the walk stands in; `last` tells that nothing
// follows it.
bool SharedFolderAllows(const Walk& walk, const struct stat& status, bool last,
                        Failure* failure) {
  if (!OthersMayWrite(walk.current_status, status.st_uid)) return true;
  if (S_ISLNK(status.st_mode))
    return Refused(failure, messages::kReasonLinkInSharedFolder);
  if (last && !S_ISDIR(status.st_mode) && status.st_nlink > 1)
    return Refused(failure, messages::kReasonNamesInSharedFolder);
  return true;
}

// Whether the link `name` in the folder the walk stands in is one of the
// kernel's links of /proc to something that is no file and has no path
// (/proc/self/fd/0 on a pipe, whose text is "pipe:[...]"). Names in /proc
// are the kernel's, so the descriptor and the name stand for one entry.
bool KernelLinkToNoFile(const Walk& walk, const std::string& name) {
  struct statfs file_system;
  struct stat followed;
  return fstatfs(walk.current.get(), &file_system) == 0 &&
         file_system.f_type == PROC_SUPER_MAGIC &&
         fstatat(walk.current.get(), name.c_str(), &followed, 0) == 0 &&
         !S_ISREG(followed.st_mode) && !S_ISDIR(followed.st_mode);
}

}  // namespace

std::vector<std::string> PathNames(const std::string& path) {
  std::vector<std::string> names;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    if (end > start) names.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return names;
}

bool OthersMayWrite(const struct stat& folder, uid_t owner) {
  return (folder.st_mode & (S_IWGRP | S_IWOTH)) != 0 ||
         (folder.st_uid != owner && folder.st_uid != 0);
}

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

bool WalkPath(const std::string& path, bool safe, WalkedPath* walked,
              Failure* failure) {
  Walk walk;
  walk.safe = safe;
  if (!StartWalk(path, walk, failure)) return false;
  while (!walk.names.empty()) {
    std::string name = std::move(walk.names.front());
    walk.names.pop_front();
    // Links only ever put names in front, so the path's own last name is
    // the one that empties the list first.
    bool given_name = !walk.given_name_seen && walk.names.empty();
    if (given_name) {
      walk.given_name_seen = true;
      if (!HoldGivenFolder(walk, name, walked, failure)) return false;
    }
    Descriptor next(openat(walk.current.get(), name.c_str(),
                           O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!next.valid()) {
      if (errno != ENOENT || !given_name) return Failed(failure);
      walked->folder = std::move(walk.current);
      walked->name = name;
      return Failed(failure, ENOENT);
    }
    struct stat status;
    if (fstat(next.get(), &status) != 0) return Failed(failure);
    if (safe && Unsafe(walk.from, status.st_uid))
      return Refused(failure, messages::kReasonForeignLink);
    if (safe &&
        !SharedFolderAllows(walk, status, walk.names.empty(), failure))
      return false;

    if (S_ISLNK(status.st_mode)) {
      if (KernelLinkToNoFile(walk, name))
        return Refused(failure, messages::kReasonNotRegular);
      if (!FollowLink(walk, next.get(), status, failure)) return false;
      continue;
    }
    if (walk.names.empty()) {
      walked->folder = std::move(walk.current);
      walked->name = name;
      walked->status = status;
      return true;
    }
    if (!S_ISDIR(status.st_mode)) return Failed(failure, ENOTDIR);
    walk.current = std::move(next);
    walk.current_status = status;
    walk.from = status.st_uid;
  }
  return Failed(failure, ENOENT);
}

}  // namespace files
