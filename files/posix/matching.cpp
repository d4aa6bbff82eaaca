#include "files/posix/matching.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "files/posix/descriptor.h"
#include "files/posix/entries.h"
#include "files/posix/path_walk.h"
#include "platform/messages.h"

namespace files {
namespace {

bool HasMagic(std::string_view part) {
  return part.find_first_of("*?[") != std::string_view::npos;
}

std::vector<std::string> PartsOf(const std::string& path) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    if (end > start) parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

std::string Joined(const std::string& folder, const std::string& name) {
  return folder == "/" ? "/" + name : folder + "/" + name;
}

// The folder `path` names, open for listing, reached by the walk.
Descriptor OpenListed(const std::string& path, bool safe, Failure* failure) {
  if (path == "/") {
    Descriptor root(open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!root.valid()) Failed(failure);
    return root;
  }
  WalkedPath walked;
  if (!WalkPath(path, safe, &walked, failure)) return Descriptor();
  if (!S_ISDIR(walked.status.st_mode)) {
    Failed(failure, ENOTDIR);
    return Descriptor();
  }
  Descriptor folder(openat(walked.folder.get(), walked.name.c_str(),
                           O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!folder.valid()) {
    Failed(failure);
    return Descriptor();
  }
  struct stat now;
  if (fstat(folder.get(), &now) != 0 || !SameFile(now, walked.status)) {
    Refused(failure, messages::kReasonPathChanged);
    return Descriptor();
  }
  return folder;
}

// The names in `folder` that `part` matches, in byte order, each with
// whether it is a folder (after a link: the walk to it decides later).
bool ListMatching(int folder, const std::string& part,
                  std::vector<std::pair<std::string, bool>>* names,
                  Failure* failure) {
  int listed = dup(folder);
  DIR* dir = listed < 0 ? nullptr : fdopendir(listed);
  if (dir == nullptr) {
    if (listed >= 0) close(listed);
    return Failed(failure);
  }
  errno = 0;
  while (const dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (fnmatch(part.c_str(), name.c_str(), FNM_PERIOD) != 0) continue;
    struct stat status;
    bool is_folder = fstatat(folder, name.c_str(), &status, 0) == 0 &&
                     S_ISDIR(status.st_mode);
    names->emplace_back(std::move(name), is_folder);
    errno = 0;
  }
  int error = errno;
  closedir(dir);
  if (error != 0) return Failed(failure, error);
  std::sort(names->begin(), names->end());
  return true;
}

class Matcher {
 public:
  Matcher(bool safe, const std::function<bool(std::string_view)>& leave_out,
          Matched* matched, Failure* failure)
      : safe_(safe),
        leave_out_(leave_out),
        matched_(matched),
        failure_(failure) {}

  // The files below `folder` that parts[at] and after name; `found` tells
  // whether `folder` came from a match, so that it may be missing.
  bool Descend(const std::string& folder, const std::vector<std::string>& parts,
               size_t at, bool found) {
    const std::string& part = parts[at];
    const bool last = at + 1 == parts.size();
    if (!HasMagic(part)) {
      if (!last) return Descend(Joined(folder, part), parts, at + 1, found);
      if (!found) {
        matched_->paths.push_back(Joined(folder, part));
        return true;
      }
    }
    Failure failure;
    Descriptor listed = OpenListed(folder, safe_, &failure);
    std::vector<std::pair<std::string, bool>> names;
    if (listed.valid() && !HasMagic(part)) {
      struct stat status;
      if (fstatat(listed.get(), part.c_str(), &status, 0) == 0 &&
          !S_ISDIR(status.st_mode))
        matched_->paths.push_back(Joined(folder, part));
      return true;
    }
    if (!listed.valid() ||
        !ListMatching(listed.get(), part, &names, &failure)) {
      // A folder that a match named may have gone, or be no folder.
      if (found && failure.own_reason == nullptr &&
          (failure.error == ENOENT || failure.error == ENOTDIR))
        return true;
      matched_->failed_folder = folder;
      *failure_ = failure;
      return false;
    }
    for (const auto& [name, is_folder] : names) {
      if (is_folder == last) continue;
      if (last && leave_out_(name)) {
        matched_->left_out.push_back(Joined(folder, name));
        continue;
      }
      if (last) {
        matched_->paths.push_back(Joined(folder, name));
      } else if (!Descend(Joined(folder, name), parts, at + 1, true)) {
        return false;
      }
    }
    return true;
  }

 private:
  bool safe_;
  const std::function<bool(std::string_view)>& leave_out_;
  Matched* matched_;
  Failure* failure_;
};

}  // namespace

bool MatchPattern(const std::string& pattern, bool safe,
                  const std::function<bool(std::string_view)>& leave_out,
                  Matched* matched, Failure* failure) {
  std::vector<std::string> parts = PartsOf(pattern);
  if (parts.empty()) return Failed(failure, EISDIR);
  return Matcher(safe, leave_out, matched, failure)
      .Descend("/", parts, 0, false);
}

}  // namespace files
