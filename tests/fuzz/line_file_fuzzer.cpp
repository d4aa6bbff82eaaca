// Reading a line file from any bytes: the reference's lines, cut byte by
// byte by the reading rules, hold no CR, LF or NUL, and written and read
// back they are the same; what a run uses (ForEachLine, IndexedLines) cuts,
// counts and writes the same lines, with the same line end.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/indexed_lines.h"
#include "engine/line_breaks.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/lines.h"
#include "tests/support/reference/line_file.h"
#include "tests/support/written_text.h"

using engine::reference::LineIndex;
using engine::reference::WorkingLines;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);

  WorkingLines lines = engine::reference::SplitLines(bytes);
  for (LineIndex i = 0; i < lines.Count(); ++i)
    fuzz::Require(lines.Get(i).find_first_of(std::string_view("\r\n\0", 3)) ==
                      std::string_view::npos,
                  "no line holds CR, LF or NUL");

  const std::string line_end = engine::reference::LineEndOf(bytes);
  std::string written = engine::reference::JoinLines(lines, line_end);
  std::string expected_bytes;
  for (LineIndex i = 0; i < lines.Count(); ++i)
    expected_bytes.append(lines.Get(i)).append(line_end);
  fuzz::Require(written == expected_bytes,
                "every line is written with its line end after it, nothing "
                "else");

  WorkingLines again = engine::reference::SplitLines(written);
  fuzz::Require(again.Count() == lines.Count(), "read back: same count");
  for (LineIndex i = 0; i < lines.Count(); ++i)
    fuzz::Require(again.Get(i) == lines.Get(i), "read back: same lines");

  std::vector<std::string> cut;
  engine::ForEachLine(bytes, [&cut](std::string_view line) {
    cut.emplace_back(line);
  });
  fuzz::Require(cut == testing_support::AsVector(lines),
                "a run cuts the lines by the reading rules");
  engine::IndexedLines indexed(bytes, engine::HashKey{1, 2},
                               [n = std::uint64_t{2}]() mutable {
                                 return engine::HashKey{1, ++n};
                               });
  fuzz::Require(indexed.Count() == lines.Count(),
                "a run counts the lines by the reading rules");
  fuzz::Require(engine::LineEndText(indexed.line_end()) == line_end,
                "a run chooses the reference's line end");
  fuzz::Require(testing_support::WrittenText(indexed) == written,
                "a run writes unchanged lines back as they were read");
  return 0;
}
