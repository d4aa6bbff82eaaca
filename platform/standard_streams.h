// Standard streams: how the program's lines reach standard output and
// standard error. Every line is display text on exactly one output line: a
// CR or LF inside it is written as the two characters "\r" or "\n". On a
// terminal every other control character is written visibly as well (ESC
// as "^[", DEL as "^?", a C1 character as "\u009B"), so no file content can
// move the cursor or retitle the terminal; pipes and files get the bytes as
// they are. Write errors are left in the stream's error flag.

#ifndef PLATFORM_STANDARD_STREAMS_H_
#define PLATFORM_STANDARD_STREAMS_H_

#include <cstdio>
#include <string>
#include <string_view>

namespace platform {

// Appends the output line `bytes` become, without its line break.
void AppendStreamLine(std::string_view bytes, bool terminal, std::string& out);

bool IsTerminal(std::FILE* stream);

// Writes `bytes` as one line and flushes the stream.
void WriteStreamLine(std::FILE* stream, std::string_view bytes);

// Writes why something failed as one line, "zeilomat: <path>: <reason>"
// ("zeilomat: <reason>" without a path), and flushes the stream. `path` is
// shown as any stream line is; `reason` is UTF-8 text.
void WriteReasonLine(std::FILE* stream, std::string_view path,
                     std::string_view reason);

// Appends what WriteReasonLine writes after "zeilomat: ", without its line
// break: the same text wherever it is shown (the window shows it too).
void AppendReasonText(std::string_view path, std::string_view reason,
                      bool terminal, std::string& out);

// Gives each of the descriptors 0, 1 and 2 that is closed /dev/null, so that
// no file the program opens later takes its number and receives what is
// meant for the stream. Call it before anything is opened. Returns whether
// standard output was closed.
bool FillClosedStandardStreams();

}  // namespace platform

#endif  // PLATFORM_STANDARD_STREAMS_H_
