// Display text: the program's lines are bytes; screens and terminals want
// UTF-8. Valid UTF-8 is kept as it is (no overlong forms, no surrogates, at
// most U+10FFFF); every other byte from 0x80 up is read as Windows-1252, so
// the program's own texts and files in either encoding read correctly. The
// five bytes Windows-1252 leaves undefined become U+0081, U+008D, U+008F,
// U+0090 and U+009D. Bytes below 0x80 are kept.

#ifndef PLATFORM_DISPLAY_TEXT_H_
#define PLATFORM_DISPLAY_TEXT_H_

#include <string>
#include <string_view>

namespace platform {

std::string DisplayText(std::string_view bytes);

// The length of the valid UTF-8 sequence at the start of `bytes` (no
// overlong forms, no surrogates, at most U+10FFFF), or 0 when there is
// none: `bytes` is empty or starts with ASCII or a byte of no such
// sequence.
size_t Utf8SequenceLength(std::string_view bytes);

// Appends DisplayText(bytes) to `out`.
void AppendDisplayText(std::string_view bytes, std::string& out);

// Appends DisplayText(bytes) as one line of text, as every view of a line
// shows it (labels, log box, standard streams): a CR or LF inside it is
// written as the two characters "\r" or "\n".
void AppendDisplayLine(std::string_view bytes, std::string& out);

}  // namespace platform

#endif  // PLATFORM_DISPLAY_TEXT_H_
