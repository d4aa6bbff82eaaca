#include "files/posix/posix_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "files/backup_names.h"
#include "files/posix/backup.h"
#include "files/posix/descriptor.h"
#include "files/posix/failure.h"
#include "files/posix/locking.h"
#include "files/posix/owner_warning.h"
#include "files/posix/path_walk.h"
#include "files/posix/reading.h"
#include "files/posix/replacing.h"
#include "platform/exception.h"
#include "platform/messages.h"

namespace files {
namespace {

// Reads the text of the locked file `fd` and gives `keep` it, for what the
// caller keeps: the one place where a read that fails becomes the read
// error naming `path`.
template <typename Keep>
auto ReadLocked(int fd, const std::string& path, Keep keep) {
  Failure failure;
  FileBytes text;
  if (ReadText(fd, &text, &failure)) return keep(std::move(text));
  throw ReadFailed(path, failure.Reason());
}

// The one place where a replace that failed becomes its message: the
// create error naming the path or the backup's path as asked for, or the
// write error.
platform::Exception ReplaceFailed(const std::string& path,
                                  const std::string& backup_path,
                                  const Failure& failure) {
  switch (failure.part) {
    case Failure::Part::kBackup:
      return CreateFailed(backup_path, failure.Reason());
    case Failure::Part::kContent:
      return StreamWriteFailed(path, failure.Reason());
    case Failure::Part::kFile:
      break;
  }
  return CreateFailed(path, failure.Reason());
}

class PosixUpdateFile : public UpdateFile {
 public:
  PosixUpdateFile(std::string path, LockedFile locked)
      : path_(std::move(path)), locked_(std::move(locked)) {}

  FileBytes ReadAll() override {
    return ReadLocked(locked_.fd.get(), path_,
                      [](FileBytes text) { return text; });
  }

  BackupOutcome Replace(const Content& content,
                        const std::string& backup_path) override {
    Failure failure;
    BackupOutcome names;
    if (!ReplaceLocked(path_, locked_, content, backup_path, &names,
                       &failure))
      throw ReplaceFailed(path_, backup_path, failure);
    return BackupOutcome{
        .made = names.made.empty() ? "" : BesidePath(path_, names.made),
        .kept = names.kept.empty() ? "" : BesidePath(path_, names.kept)};
  }

  BackupOutcome ReplaceKeepingNumbered(
      const Content& content, const std::string& backup_path) override {
    Failure failure;
    BackupOutcome names;
    if (!ReplaceLocked(path_, locked_, content, backup_path, &names,
                       &failure, /*numbered=*/true))
      throw ReplaceFailed(path_, backup_path, failure);
    return BackupOutcome{.made = BesidePath(path_, names.made), .kept = ""};
  }

  std::string Warning() const override { return OwnerWarning(locked_); }

 private:
  std::string path_;
  LockedFile locked_;
};

// The names in the folder open as `folder` that `rank` ranks, newest first.
bool RankedNames(int folder, const BackupRanking& rank,
                 std::vector<std::pair<std::int64_t, std::string>>* names,
                 Failure* failure) {
  Descriptor listed(
      openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!listed.valid()) return Failed(failure);
  DIR* entries = fdopendir(listed.get());
  if (entries == nullptr) return Failed(failure);
  listed.Release();
  errno = 0;
  while (const dirent* entry = readdir(entries)) {
    if (std::optional<std::int64_t> place = rank(entry->d_name))
      names->emplace_back(*place, entry->d_name);
    errno = 0;
  }
  int error = errno;
  closedir(entries);
  if (error != 0) return Failed(failure, error);
  std::sort(names->begin(), names->end(), std::greater<>());
  return true;
}

}  // namespace

void PosixFileSystem::StartRun() { wait_left_ = lock_wait_; }

bool PosixFileSystem::OpenLocked(const std::string& path, int operation,
                                 LockedFile* locked, Failure* failure) {
  auto start = std::chrono::steady_clock::now();
  bool opened = OpenLockedFile(path, operation, start + wait_left_,
                               while_waiting_, locked, failure);
  auto spent = std::chrono::steady_clock::now() - start;
  wait_left_ = spent < wait_left_
                   ? std::chrono::duration_cast<std::chrono::milliseconds>(
                         wait_left_ - spent)
                   : std::chrono::milliseconds(0);
  return opened;
}

std::string PosixFileSystem::ReadFile(const std::string& path) {
  return std::string(ReadFileBytes(path).view());
}

FileBytes PosixFileSystem::ReadFileBytes(const std::string& path) {
  LockedFile locked;
  Failure failure;
  if (!OpenLocked(path, LOCK_SH, &locked, &failure))
    throw OpenFailed(path, failure.Reason());
  return ReadLocked(locked.fd.get(), path,
                    [](FileBytes text) { return text; });
}

std::unique_ptr<UpdateFile> PosixFileSystem::OpenForUpdate(
    const std::string& path) {
  LockedFile locked;
  Failure failure;
  if (!OpenLocked(path, LOCK_EX, &locked, &failure))
    throw OpenFailed(path, failure.Reason());
  return std::make_unique<PosixUpdateFile>(path, std::move(locked));
}

std::optional<FoundBackup> PosixFileSystem::ReadNewestBackup(
    const std::string& path, const BackupRanking& rank) {
  WalkedPath walked;
  Failure failure;
  std::vector<std::pair<std::int64_t, std::string>> names;
  if (!WalkPath(path, Privileged(), &walked, &failure) ||
      !RankedNames(walked.given_folder.get(), rank, &names, &failure))
    throw OpenFailed(path, failure.Reason());
  for (const auto& [place, name] : names) {
    Descriptor fd = OpenCountingBackup(walked.given_folder.get(), name,
                                       walked.status.st_uid);
    if (!fd.valid()) continue;
    std::string backup = BesidePath(path, name);
    // A backup is seldom locked; whoever holds it is not waited for.
    if (flock(fd.get(), LOCK_SH | LOCK_NB) != 0)
      throw OpenFailed(backup, messages::kReasonLockHeld);
    return ReadLocked(fd.get(), backup, [&backup](FileBytes text) {
      return FoundBackup{.path = backup, .text = std::string(text.view())};
    });
  }
  return std::nullopt;
}

Matched PosixFileSystem::Match(
    const std::string& pattern,
    const std::function<bool(std::string_view)>& leave_out) {
  Matched matched;
  Failure failure;
  if (!MatchPattern(pattern, Privileged(), leave_out, &matched, &failure))
    throw OpenFailed(matched.failed_folder.empty() ? pattern
                                                   : matched.failed_folder,
                     failure.Reason());
  return matched;
}

}  // namespace files
