// Reading a line file from any bytes: the lines follow the reading rules,
// no line holds CR or LF, and the lines written and read back are the same.
// Both ways of reading are checked: the reference line list (ReadLineFile,
// WriteLineFile) and what a run uses (ForEachLine, IndexedLines).

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/indexed_lines.h"
#include "engine/line_breaks.h"
#include "engine/reference/line_file.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  fuzz::MemoryFiles files;
  files.WriteFile("my.ini", bytes);

  engine::reference::WorkingLines lines = engine::reference::ReadLineFile(files, "my.ini");
  std::vector<std::string> expected = fuzz::ModelLines(bytes);
  fuzz::Require(lines.Count() == static_cast<engine::reference::LineIndex>(expected.size()),
                "line count follows the reading rules");
  for (engine::reference::LineIndex i = 0; i < lines.Count(); ++i) {
    std::string_view line = lines.Get(i);
    fuzz::Require(line == expected[static_cast<size_t>(i)],
                  "each line follows the reading rules");
    fuzz::Require(line.find_first_of(std::string_view("\r\n\0", 3)) ==
                      std::string_view::npos,
                  "no line holds CR, LF or NUL");
  }

  engine::reference::WriteLineFile(files, lines, "again.ini");
  std::string written = files.ReadFile("again.ini");
  std::string expected_bytes;
  for (const std::string& line : expected) expected_bytes += line + "\r\n";
  fuzz::Require(written == expected_bytes,
                "every line is written with CR LF after it, nothing else");

  engine::reference::WorkingLines again = engine::reference::ReadLineFile(files, "again.ini");
  fuzz::Require(again.Count() == lines.Count(), "read back: same count");
  for (engine::reference::LineIndex i = 0; i < lines.Count(); ++i)
    fuzz::Require(again.Get(i) == lines.Get(i), "read back: same lines");

  std::vector<std::string> cut;
  engine::ForEachLine(bytes, [&cut](std::string_view line) {
    cut.emplace_back(line);
  });
  fuzz::Require(cut == expected, "a run cuts the lines by the reading rules");
  engine::IndexedLines indexed(bytes, engine::HashKey{1, 2},
                               [n = std::uint64_t{2}]() mutable {
                                 return engine::HashKey{1, ++n};
                               });
  fuzz::Require(
      indexed.Count() == static_cast<engine::reference::LineIndex>(expected.size()),
      "a run counts the lines by the reading rules");
  fuzz::Require(indexed.Join() == expected_bytes,
                "a run writes unchanged lines back as they were read");
  return 0;
}
