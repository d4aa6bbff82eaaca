/*
 * Converts between a file's bytes and the reference engine's line list, leaving the cutting to
 * ForEachLine and putting CR LF after each line on the way out.
 */
#include "engine/reference/line_file.h"

#include <vector>

#include "engine/line_breaks.h"

namespace engine::reference {

WorkingLines SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  // Each line is copied into a string of its own, so the list does not depend on `text`
  // afterwards.
  ForEachLine(text,
              [&lines](std::string_view line) { lines.emplace_back(line); });
  return WorkingLines(std::move(lines));
}

std::string JoinLines(const WorkingLines& lines) {
  // Counts the CR LF too: lines 'a' and 'bc' reserve 3 + 4 = 7 bytes, just what the loop below
  // appends.
  size_t size = 0;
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

}  // namespace engine::reference
