// PosixFileSystem: FileSystem on Linux files. Sharing is done with advisory
// locks (flock), never waited for. Replacing a file writes a new file beside
// it (".<name>.zeilomat-XXXXXX", mode 0600 until it is complete), flushes it,
// and renames it over the old one; the backup is a hard link to the old file.
// The program ignores SIGXFSZ (see main) so that a file size limit shows up
// as a short write instead of killing the process.

#ifndef PLATFORM_POSIX_POSIX_FILE_SYSTEM_H_
#define PLATFORM_POSIX_POSIX_FILE_SYSTEM_H_

#include "platform/file_system.h"

namespace platform {

class PosixFileSystem : public FileSystem {
 public:
  std::string ReadFile(const std::string& path) override;
  std::unique_ptr<UpdateFile> OpenForUpdate(const std::string& path) override;
  void WriteFile(const std::string& path, std::string_view content) override;
};

// The marker in the names of our temporary files; a file whose name holds it
// is a leftover of a run that was killed and can be removed.
inline constexpr const char* kTemporaryMarker = ".zeilomat-";

}  // namespace platform

#endif  // PLATFORM_POSIX_POSIX_FILE_SYSTEM_H_
