// Paths as text: making a path absolute the way the program shows it.

#ifndef PLATFORM_PATH_H_
#define PLATFORM_PATH_H_

#include <string>

namespace platform {

// The longest absolute path we accept, in bytes: a path buffer of 4096 bytes
// less its terminating NUL.
inline constexpr size_t kMaxPathLength = 4095;

// `path` joined with `current_directory` when relative, then "." and ".."
// resolved and repeated "/" collapsed, as text: the disk is not asked and
// symbolic links are not followed. A trailing "/" is kept. A relative path
// with no current directory to join it to is empty: it names no file.
std::string AbsolutePath(const std::string& path,
                         const std::string& current_directory);

// The process's current directory, or empty when it cannot be told (it was
// removed, or a folder above it may not be searched).
std::string CurrentDirectory();

}  // namespace platform

#endif  // PLATFORM_PATH_H_
