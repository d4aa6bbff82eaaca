// File system: the program's only way to files. PosixFileSystem
// (files/posix/posix_file_system.h) is the real one. Every failure throws
// platform::Exception with the message a user reads (platform/messages.h):
//   CannotOpen(<path>)    the file cannot be opened;
//   CannotRead(<path>)    the read failed after the open;
//   CannotCreate(<path>)  the new file cannot be made;
//   kStreamWriteError     the write stored too little.
// <path> is the path exactly as passed. Only regular files are read; any
// other kind of path gets the open error, with a reason saying it is no
// regular file. A file holding a NUL byte is no text: the read error. No
// run waits longer in all than an implementation's bounded wait for locks
// that other programs hold. Memory that runs out throws std::bad_alloc,
// which the run turns into the read error (engine/change_run.cpp).

#ifndef FILES_FILE_SYSTEM_H_
#define FILES_FILE_SYSTEM_H_

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/exception.h"

namespace files {

// The failures of a file, each with its message (platform/messages.h), its
// path and why. `reason` is SystemReason(errno) taken right after the failing
// call, or one of the program's own reasons (messages::kReason...).
platform::Exception OpenFailed(std::string_view path, std::string reason);
platform::Exception ReadFailed(std::string_view path, std::string reason);
platform::Exception CreateFailed(std::string_view path, std::string reason);
platform::Exception StreamWriteFailed(std::string_view path,
                                      std::string reason);

// The system's text for an error number, in the user's language.
std::string SystemReason(int error);

// The whole content of a file as read, in memory that was not cleared
// before the read filled it (large contents on large pages, see
// large_pages.h). Only moved, never copied.
class FileBytes {
 public:
  FileBytes() = default;
  // Room for `size` bytes, not filled yet. Throws std::bad_alloc.
  explicit FileBytes(size_t size);
  FileBytes(FileBytes&& other) noexcept;
  FileBytes& operator=(FileBytes&& other) noexcept;
  ~FileBytes();

  char* data() { return data_ + front_; }
  size_t size() const { return size_; }
  // The room there is, which a read may fill only partly.
  size_t capacity() const { return capacity_ - front_; }
  // Keeps only the first `size` bytes (at most the room there is).
  void Shrink(size_t size) { size_ = size < size_ ? size : size_; }
  // Drops the first `count` bytes (at most all), without moving the rest.
  void DropFront(size_t count) {
    count = count < size_ ? count : size_;
    front_ += count;
    size_ -= count;
  }
  std::string_view view() const {
    return std::string_view(data_ + front_, size_);
  }
  friend bool operator==(const FileBytes& a, std::string_view b) {
    return a.view() == b;
  }

 private:
  char* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
  size_t front_ = 0;  // bytes dropped at the front
};

// Where new content goes, piece by piece and in order. Small pieces are
// copied into a buffer the implementation provides, which goes out when
// full; Overflow decides what happens to a piece that does not fit (a large
// one may go out as it is, without a copy). A failure to write is kept by
// the implementation and reported when the content is complete, so Append
// never throws.
class ContentSink {
 public:
  virtual ~ContentSink() = default;

  void Append(std::string_view piece) {
    if (piece.size() <= static_cast<size_t>(end_ - next_)) {
      // An empty piece may have no bytes behind it at all.
      if (!piece.empty()) std::memcpy(next_, piece.data(), piece.size());
      next_ += piece.size();
      return;
    }
    Overflow(piece);
  }

 protected:
  // The buffer runs from `begin` to `end`; the sink starts empty.
  void SetBuffer(char* begin, char* end) {
    begin_ = next_ = begin;
    end_ = end;
  }
  // The bytes appended since the buffer was last emptied.
  std::string_view Buffered() const {
    return std::string_view(begin_, static_cast<size_t>(next_ - begin_));
  }
  void Empty() { next_ = begin_; }
  // Called with a piece that does not fit in the room left.
  virtual void Overflow(std::string_view piece) = 0;

 private:
  char* begin_ = nullptr;
  char* next_ = nullptr;
  char* end_ = nullptr;
};

// New content for a file, produced piece by piece into a sink instead of
// held whole. WriteTo may be called more than once and gives the same bytes
// each time.
class Content {
 public:
  virtual ~Content() = default;
  virtual void WriteTo(ContentSink& sink) const = 0;
};

// What a replace did with the old content: the backup it made, or the
// day's earlier backup it found and kept instead. Each is a path as the
// create error names a backup (the folder of the path as given, then the
// name), empty when there is none; at most one of the two is set, and
// neither when no backup was asked for.
struct BackupOutcome {
  std::string made;
  std::string kept;
};

// An existing file held for one read-modify-write: exclusively locked from
// the open until this object is destroyed, so no other run can read it in
// between and lose our update.
class UpdateFile {
 public:
  virtual ~UpdateFile() = default;

  // The whole content, read once.
  virtual FileBytes ReadAll() = 0;

  // Keeps the locked file under the last component of `backup_path` (as
  // engine/backup_name.h makes it: /conf/my_2024-05-17.ini for /conf/my.ini)
  // in the folder of the path as given when that name is free (an earlier
  // backup there, a regular file of the file's owner or of root, is never
  // touched), then puts `content` in its place. In a folder that programs
  // read whole the name gets "~" at its end, and in one that others may
  // write it may be numbered (all the names: files/backup_names.h). When
  // the backup cannot be made, or anything but an earlier backup has its
  // name, nothing is written and the create error names `backup_path`. A
  // backup path that does not lie in the folder of the path as given
  // (BackupNameIn) is refused: nothing is written, and the create error
  // names it as it is. An empty `backup_path` asks for no backup. The path
  // never holds a partial file and never goes missing; on failure the old
  // content stays and no temporary file is left behind. When the path no longer leads to the locked file,
  // nothing is written (the create error). The new file keeps the old one's
  // permission bits and access ACL (and owner and group where allowed); a
  // symbolic link stays a link and its target gets the content. The content
  // is written straight into the new file through a buffer of a few MiB,
  // never held whole; an exception that leaves WriteTo leaves Replace the
  // same way, with the old content in place. Tells where the old content
  // was kept.
  virtual BackupOutcome Replace(const Content& content,
                                const std::string& backup_path) = 0;

  // As Replace, but the old content always goes under a numbered name of
  // the day, never the last component of `backup_path` itself (a revert's
  // backup, when the day's name holds the backup it undoes): the first free
  // one above the highest numbered name of the day that counts there as a
  // backup (as ReadNewestBackup counts one), "_01" to "_99" before the last
  // four bytes of that name, so that it is the day's newest
  // (engine/backup_name.h) and names others put there do not push it to the
  // end. When none is free, nothing is written (the create error with
  // messages::kReasonBackupNameTaken).
  virtual BackupOutcome ReplaceKeepingNumbered(
      const Content& content, const std::string& backup_path) = 0;

  // What a run that wrote the file is to tell about it on standard error
  // (UTF-8, see engine/run_log.h), or empty.
  virtual std::string Warning() const { return {}; }
};

// A backup found beside a file: its path, named as Replace names a backup,
// and its whole text.
struct FoundBackup {
  std::string path;
  std::string text;
};

// How a name in a file's folder stands among the file's backups: higher is
// newer; nothing for a name that is no backup of the file.
using BackupRanking =
    std::function<std::optional<std::int64_t>(std::string_view name)>;

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Starts a run: all the waits for locks from here to the next StartRun
  // together last no longer than the implementation's bounded wait.
  virtual void StartRun() {}

  // What to call again and again, with the path as passed, while that file
  // waits for another program's lock, no more than a few hundredths of a
  // second apart: a window keeps itself drawn through it. It must not start
  // a run of its own. An exception it throws ends the wait at once: it
  // leaves the call that waited, which then holds nothing open or locked.
  using WhileWaiting = std::function<void(const std::string& path)>;
  virtual void set_while_waiting(WhileWaiting) {}

  // The whole content of a regular file, read under a shared lock. Fails
  // when another program holds an exclusive lock on it for too long.
  virtual std::string ReadFile(const std::string& path) = 0;
  // The same, in the buffer it was read into: a change list of a million
  // records is not copied.
  virtual FileBytes ReadFileBytes(const std::string& path);

  // Opens an existing regular file for update. Fails with the open error
  // when another program holds any lock on it for too long.
  virtual std::unique_ptr<UpdateFile> OpenForUpdate(
      const std::string& path) = 0;

  // The newest backup of the file `path` names, in the folder of the path
  // as given, where Replace keeps them: of the entries that `rank` ranks,
  // the highest that counts there as a run's backup as Replace counts an
  // earlier one (files/posix/backup.h: in a folder that only the file's
  // owner and root may write, a regular file of the file's owner or of
  // root; in one that others may write, a regular file marked as made
  // under its name), read as ReadFile reads. Nothing when none counts.
  // Fails with the open error naming `path` when the folder cannot be
  // read, or naming the backup when it cannot be opened.
  virtual std::optional<FoundBackup> ReadNewestBackup(
      const std::string& path, const BackupRanking& rank) = 0;
};

}  // namespace files

#endif  // FILES_FILE_SYSTEM_H_
