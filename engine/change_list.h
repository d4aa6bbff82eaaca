// Change list: one change a line, "Section TAB Key [TAB Value]". The line is
// trimmed at both ends first; the fields themselves are not, and the value
// keeps any further TABs. There is no comment syntax.

#ifndef ENGINE_CHANGE_LIST_H_
#define ENGINE_CHANGE_LIST_H_

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/large_pages.h"

namespace engine {

// The fields as views into the line, which must outlive them, so that a
// record costs no allocation.
struct ChangeRecord {
  std::string_view Section;
  std::string_view Key;
  std::string_view Value;
};

// Fields that are not there stay empty; a line without a TAB has an empty
// Section. A run skips records whose Section or Key is empty.
ChangeRecord ParseChangeLine(std::string_view line);

// A record a run applies, with its line in the change list (from 1), in
// 24 bytes: a list of a million records holds a million of them. Its
// fields lie one after the other in the line, a TAB between each, so one
// pointer and their sizes give them back.
class NumberedRecord {
 public:
  // The largest line number and field size it holds (UsableRecords).
  static constexpr std::uint64_t kMost = ~std::uint32_t{0};

  std::int64_t line_number() const { return line_number_; }
  ChangeRecord record() const {
    const char* key = section_ + section_size_ + 1;
    return {std::string_view(section_, section_size_),
            std::string_view(key, key_size_),
            value_size_ == 0 ? std::string_view()
                             : std::string_view(key + key_size_ + 1,
                                                value_size_)};
  }
  std::string_view Section() const { return {section_, section_size_}; }

 private:
  // Only from what ParseChangeLine gave for a line, whose fields it keeps
  // as they lie in that line.
  friend platform::LargeVector<NumberedRecord> UsableRecords(
      std::string_view change_text, std::int64_t* line_count);
  NumberedRecord(std::int64_t line_number, const ChangeRecord& record)
      : section_(record.Section.data()),
        section_size_(static_cast<std::uint32_t>(record.Section.size())),
        key_size_(static_cast<std::uint32_t>(record.Key.size())),
        value_size_(static_cast<std::uint32_t>(record.Value.size())),
        line_number_(static_cast<std::uint32_t>(line_number)) {}

  const char* section_;
  std::uint32_t section_size_;
  std::uint32_t key_size_;
  std::uint32_t value_size_;
  std::uint32_t line_number_;
};

using NumberedRecords = platform::LargeVector<NumberedRecord>;

// The records of `change_text` that a run applies, in its order: those
// whose Section and Key are not empty. Views into `change_text`. With
// `line_count`, also how many lines it has, skipped ones included. A
// record on a line past NumberedRecord::kMost, or with a field longer than
// that, throws std::bad_alloc, as a list too large to hold.
NumberedRecords UsableRecords(std::string_view change_text,
                            std::int64_t* line_count = nullptr);

}  // namespace engine

#endif  // ENGINE_CHANGE_LIST_H_
