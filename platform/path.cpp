/*
 * Splits the joined path at "/", keeps its parts as a stack that ".." pops, and writes them out
 * again with one "/" before each.
 */
#include "platform/path.h"

#include <vector>

namespace platform {

std::string AbsolutePath(const std::string& path,
                         const std::string& current_directory) {
  bool relative = path.empty() || path[0] != '/';
  if (relative && current_directory.empty()) return {};
  std::string joined =
      relative ? current_directory + "/" + path : path;
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= joined.size()) {
    size_t end = joined.find('/', start);
    if (end == std::string::npos) end = joined.size();
    std::string part = joined.substr(start, end - start);
    if (part == "..") {
      // At the root ".." has nothing to pop and is dropped: "/a/../../b" gives "/b".
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::string result;
  for (const std::string& part : parts) result += "/" + part;
  if (result.empty()) return "/";
  // Looks at the path as given, so "/a/b/" keeps its slash while "/a/b/." becomes "/a/b".
  if (!path.empty() && path.back() == '/') result += "/";
  return result;
}

}  // namespace platform
