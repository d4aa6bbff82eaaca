#include "tests/support/reference/line_file.h"

#include <vector>

namespace engine::reference {

WorkingLines SplitLines(std::string_view text) {
  text = text.substr(0, text.find('\0'));
  std::vector<std::string> lines;
  std::string line;
  // True while bytes have followed the last break: "a\n" ends with false and gives one line,
  // "a\nb" ends with true and adds "b" after the loop.
  bool open = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r' || c == '\n') {
      lines.push_back(line);
      line.clear();
      open = false;
      // Without this skip, "a\r\nb" would gain an empty line in the middle.
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      line += c;
      open = true;
    }
  }
  if (open) lines.push_back(line);
  return WorkingLines(std::move(lines));
}

std::string LineEndOf(std::string_view text, bool marked) {
  text = text.substr(0, text.find('\0'));
  long lf = 0;
  long cr = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++lf;
    } else if (text[i] == '\r') {
      ++cr;
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    }
  }
  if (lf > cr || (lf == 0 && cr == 0 && !marked)) return "\n";
  return "\r\n";
}

std::string JoinLines(const WorkingLines& lines, std::string_view line_end) {
  std::string text;
  for (LineIndex i = 0; i < lines.Count(); ++i) {
    text += lines.Get(i);
    text += line_end;
  }
  return text;
}

WorkingLines ReadLineFile(files::FileSystem& file_system,
                          const std::string& path) {
  return SplitLines(file_system.ReadFile(path));
}

}  // namespace engine::reference
