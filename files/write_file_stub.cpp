// TRANSITIONAL: FileSystem::WriteFile for its last callers outside files/
// (see file_system.h); this file goes with them.

#include <fcntl.h>

#include <cerrno>

#include "files/descriptor.h"
#include "files/failure.h"
#include "files/file_system.h"
#include "files/io.h"

namespace platform {

void FileSystem::WriteFile(const std::string& path, std::string_view content) {
  Descriptor fd(open(path.c_str(),
                     O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC,
                     0666));
  if (!fd.valid()) throw CreateFailed(path, SystemReason(errno));
  Failure failure;
  if (!WriteAll(fd.get(), content, &failure))
    throw StreamWriteFailed(path, failure.Reason());
}

}  // namespace platform
