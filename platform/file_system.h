// File system: the program's only way to files. PosixFileSystem is the real
// one. Every failure throws Exception with the message a user reads:
//   "Datei <path> kann nicht geöffnet werden"  the file cannot be opened;
//   "Datei <path> kann nicht gelesen werden"   the read failed after the open;
//   "Datei <path> kann nicht erstellt werden"  the new file cannot be made;
//   "Stream-Write-Fehler"                       the write stored too little.
// <path> is the path exactly as passed. Only regular files are read; any
// other kind of path gets the open error. No call blocks for longer than an
// implementation's bounded wait for a lock that another program holds.

#ifndef PLATFORM_FILE_SYSTEM_H_
#define PLATFORM_FILE_SYSTEM_H_

#include <memory>
#include <string>
#include <string_view>

namespace platform {

// The messages, built in one place for every implementation.
std::string OpenFailedMessage(std::string_view path);
std::string ReadFailedMessage(std::string_view path);
std::string CreateFailedMessage(std::string_view path);
inline constexpr const char* kStreamWriteError = "Stream-Write-Fehler";

// An existing file held for one read-modify-write: exclusively locked from
// the open until this object is destroyed, so no other run can read it in
// between and lose our update.
class UpdateFile {
 public:
  virtual ~UpdateFile() = default;

  // The whole content, read once.
  virtual std::string ReadAll() = 0;

  // Keeps the locked file under `backup_path` when that name is free (an
  // existing backup is never touched), then puts `content` in its place.
  // The backup must lie in the folder of the path as given; when it is free
  // and cannot be made, nothing is written and the create error names
  // `backup_path`. The path never holds a partial file and never goes
  // missing; on failure the old content stays and no temporary file is
  // left behind. When the path no longer leads to the locked file, nothing
  // is written (the create error). The new file keeps the old one's
  // permission bits (and owner and group where allowed); a symbolic link
  // stays a link and its target gets the content.
  virtual void Replace(std::string_view content,
                       const std::string& backup_path) = 0;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // The whole content of a regular file, read under a shared lock. Fails
  // when another program holds an exclusive lock on it for too long.
  virtual std::string ReadFile(const std::string& path) = 0;

  // Opens an existing regular file for update. Fails with the open error
  // when another program holds any lock on it for too long.
  virtual std::unique_ptr<UpdateFile> OpenForUpdate(
      const std::string& path) = 0;

  // Creates or replaces `path` with `content`, safely as UpdateFile::Replace
  // does but without a backup.
  virtual void WriteFile(const std::string& path, std::string_view content) = 0;
};

}  // namespace platform

#endif  // PLATFORM_FILE_SYSTEM_H_
