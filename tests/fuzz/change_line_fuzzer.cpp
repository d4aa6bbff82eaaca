// Splitting a change line from any bytes: the fields hold no TAB and, joined
// with TABs, rebuild the trimmed line.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/change_list.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view line(reinterpret_cast<const char*>(data), size);
  engine::ChangeRecord record = engine::ParseChangeLine(line);
  std::string_view trimmed = fuzz::Trimmed(line);

  fuzz::Require(record.Section.find('\t') == std::string_view::npos,
                "the section holds no TAB");
  fuzz::Require(record.Key.find('\t') == std::string_view::npos,
                "the key holds no TAB");
  size_t tabs = 0;
  for (char c : trimmed) tabs += c == '\t';
  std::string rebuilt;
  if (tabs == 0) {
    fuzz::Require(record.Section.empty() && record.Value.empty(),
                  "without a TAB the whole line is the key");
    rebuilt = record.Key;
  } else if (tabs == 1) {
    fuzz::Require(record.Value.empty(), "with one TAB the value is empty");
    rebuilt.append(record.Section).append("\t").append(record.Key);
  } else {
    rebuilt.append(record.Section).append("\t").append(record.Key);
    rebuilt.append("\t").append(record.Value);
  }
  fuzz::Require(rebuilt == trimmed, "the fields rebuild the trimmed line");
  return 0;
}
