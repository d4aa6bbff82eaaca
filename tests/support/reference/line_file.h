// Line file: the reference engine's reading and writing, how bytes become a
// line list and a line list becomes bytes again, each written as plainly as
// the rule reads, byte by byte, to hold the engine's cutting of lines
// (engine/line_breaks.h) and writing (IndexedLines::WriteTo) against.
// Reading: the bytes are taken as they are (no code page, no byte-order
// mark); a line ends at CR, at LF or at the pair CR LF; a break at the very
// end starts no further line; the first NUL byte ends the text.
// Writing: every line, the last one too, is followed by the line end the
// text it was read from chooses (LineEndOf).
// ReadLineFile throws Exception as FileSystem does.

#ifndef TESTS_SUPPORT_REFERENCE_LINE_FILE_H_
#define TESTS_SUPPORT_REFERENCE_LINE_FILE_H_

#include <string>
#include <string_view>

#include "files/file_system.h"
#include "tests/support/reference/working_lines.h"

namespace engine::reference {

WorkingLines SplitLines(std::string_view text);
// "\n" when the text's LF breaks (an LF alone) outnumber its CR breaks (CR
// LF, or a CR alone), or when it has no break and did not follow a
// byte-order mark (`marked`); "\r\n" otherwise. The first NUL ends the
// text here too.
std::string LineEndOf(std::string_view text, bool marked = false);
std::string JoinLines(const WorkingLines& lines, std::string_view line_end);

WorkingLines ReadLineFile(files::FileSystem& file_system,
                          const std::string& path);

}  // namespace engine::reference

#endif  // TESTS_SUPPORT_REFERENCE_LINE_FILE_H_
