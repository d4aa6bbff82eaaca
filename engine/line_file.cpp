/*
 * Turns a file's bytes into a list of lines and such a list back into bytes. The kind of each
 * break is not kept, nor is anything from the first NUL on, so a file read and written back has CR
 * LF after every line.
 */
#include "engine/line_file.h"

#include <vector>

namespace engine {

WorkingLines SplitLines(std::string_view text) {
  size_t nul = text.find('\0');
  if (nul != std::string_view::npos) text = text.substr(0, nul);
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) {
      lines.emplace_back(text.substr(start));
      break;
    }
    lines.emplace_back(text.substr(start, end - start));
    start = end + 1;
    // CR LF counts as one break: in "a\r\nb" `end` is 1 and `start` moves from 2 to 3. The pair LF
    // CR is two breaks with an empty line between.
    if (text[end] == '\r' && start < text.size() && text[start] == '\n')
      ++start;
  }
  return WorkingLines(std::move(lines));
}

std::string JoinLines(const WorkingLines& lines) {
  size_t size = 0;
  // Two more bytes a line for its CR LF, so the text never has to grow while it is filled.
  for (LineIndex i = 0; i < lines.Count(); ++i) size += lines.Get(i).size() + 2;
  std::string text;
  text.reserve(size);
  for (LineIndex i = 0; i < lines.Count(); ++i) {
    text += lines.Get(i);
    text += "\r\n";
  }
  return text;
}

WorkingLines ReadLineFile(platform::FileSystem& files, const std::string& path) {
  return SplitLines(files.ReadFile(path));
}

void WriteLineFile(platform::FileSystem& files, const WorkingLines& lines,
                   const std::string& path) {
  files.WriteFile(path, JoinLines(lines));
}

}  // namespace engine
