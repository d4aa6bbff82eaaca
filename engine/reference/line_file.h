// Line file: the reference engine's reading and writing, how bytes become a
// line list and a line list becomes bytes again.
// Reading: the bytes are taken as they are (no code page, no byte-order
// mark); a line ends at CR, at LF or at the pair CR LF; a break at the very
// end starts no further line; the first NUL byte ends the text.
// Writing: every line, the last one too, is followed by CR LF.
// ReadLineFile and WriteLineFile throw Exception as FileSystem does.

#ifndef ENGINE_REFERENCE_LINE_FILE_H_
#define ENGINE_REFERENCE_LINE_FILE_H_

#include <string>
#include <string_view>

#include "engine/reference/working_lines.h"
#include "files/file_system.h"

namespace engine::reference {

WorkingLines SplitLines(std::string_view text);
std::string JoinLines(const WorkingLines& lines);

WorkingLines ReadLineFile(platform::FileSystem& files, const std::string& path);
void WriteLineFile(platform::FileSystem& files, const WorkingLines& lines,
                   const std::string& path);

}  // namespace engine::reference

#endif  // ENGINE_REFERENCE_LINE_FILE_H_
