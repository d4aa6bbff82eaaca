// Standard streams: how the program's lines reach standard output and
// standard error. Every line is display text on exactly one output line, in
// one form for a terminal, a pipe and a file alike: a CR or LF inside it is
// written as the two characters "\r" or "\n", every other control character
// but TAB (C0, DEL, and C1 U+0080 to U+009F, which is what the bytes 0x81,
// 0x8D, 0x8F, 0x90 and 0x9D read as) as "\x" and two lower-case hex digits
// ("\x1b", "\x9b"). So no file content can move the cursor or retitle the
// terminal that shows a stream, now or when a copy of it is read later.
// Write errors are left in the stream's error flag.

#ifndef PLATFORM_STANDARD_STREAMS_H_
#define PLATFORM_STANDARD_STREAMS_H_

#include <cstdio>
#include <string>
#include <string_view>

namespace platform {

// Appends the output line `bytes` become, without its line break.
void AppendStreamLine(std::string_view bytes, std::string& out);

// The output line `bytes` become, without its line break.
std::string StreamLine(std::string_view bytes);

// Why something failed, as standard error shows it, without its line break:
// "zeilomat: <path>: <reason>" ("zeilomat: <reason>" without a path). `path`
// is shown as any stream line is; `reason` is UTF-8 text, escaped the same
// way.
std::string ReasonLine(std::string_view path, std::string_view reason);

// Writes `bytes` as one line and flushes the stream.
void WriteStreamLine(std::FILE* stream, std::string_view bytes);

// Writes ReasonLine(path, reason) as one line and flushes the stream.
void WriteReasonLine(std::FILE* stream, std::string_view path,
                     std::string_view reason);

// Gives each of the descriptors 0, 1 and 2 that is closed /dev/null, so that
// no file the program opens later takes its number and receives what is
// meant for the stream. Call it before anything is opened. Returns whether
// standard output was closed.
bool FillClosedStandardStreams();

}  // namespace platform

#endif  // PLATFORM_STANDARD_STREAMS_H_
