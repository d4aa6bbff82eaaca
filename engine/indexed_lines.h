// IndexedLines: the target's lines during a run, for large files. The file
// is kept as read (LineBuffer) with a KeyIndex over it; inserted lines live
// in AddedLines, and their key parts in a tree ordered by key and document
// position. Every search gives what FindKeyLine gives on the same lines,
// in O(log n) instead of a scan, and the text is written back in one piece.
//
// A Line names one line for good: it stays valid, and keeps naming the same
// line, however many lines are inserted around it.

#ifndef ENGINE_INDEXED_LINES_H_
#define ENGINE_INDEXED_LINES_H_

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/added_lines.h"
#include "engine/key_index.h"
#include "engine/line_buffer.h"
#include "engine/working_lines.h"

namespace engine {

class IndexedLines {
 public:
  using Line = std::uint64_t;
  static constexpr Line kNoLine = ~Line{0};

  // Cuts `text` into lines as SplitLines does. Throws std::bad_alloc when
  // the text is too large to hold and index.
  explicit IndexedLines(std::string text);
  IndexedLines(const IndexedLines&) = delete;
  IndexedLines& operator=(const IndexedLines&) = delete;

  LineIndex Count() const;

  // The first line whose key part equals `key`, or kNoLine; with `start`,
  // the first at or after `start`. An empty key is never found.
  Line Find(std::string_view key);
  Line FindFrom(Line start, std::string_view key);

  std::string_view Get(Line line) const;
  // Puts "# " before the line, which then has no key part.
  void CommentOut(Line line);
  // Inserts `text` directly after `line` and returns the new line.
  Line InsertAfter(Line line, std::string text);

  // Every line followed by CR LF, as JoinLines writes them.
  std::string Join() const;

 private:
  using KeyNumber = std::uint32_t;
  static constexpr KeyNumber kNoKey = ~KeyNumber{0};

  // Where an added line stands among the added lines carrying its key part.
  struct Place {
    KeyNumber key;
    std::uint32_t gap;
    std::uint64_t label;
  };
  struct PlaceOrder {
    using is_transparent = void;
    const IndexedLines* lines;
    bool operator()(AddedLines::Id a, AddedLines::Id b) const {
      return Less(lines->PlaceOf(a), lines->PlaceOf(b));
    }
    bool operator()(AddedLines::Id a, const Place& b) const {
      return Less(lines->PlaceOf(a), b);
    }
    bool operator()(const Place& a, AddedLines::Id b) const {
      return Less(a, lines->PlaceOf(b));
    }
    static bool Less(const Place& a, const Place& b);
  };
  struct KeyHash {
    using is_transparent = void;
    size_t operator()(std::string_view key) const {
      return std::hash<std::string_view>{}(key);
    }
  };

  bool IsOriginal(Line line) const { return line < original_.Count(); }
  AddedLines::Id AddedId(Line line) const {
    return static_cast<AddedLines::Id>(line - original_.Count());
  }
  Place PlaceOf(AddedLines::Id id) const {
    return {added_key_[id], added_.gap(id), added_.label(id)};
  }
  void IndexAdded(AddedLines::Id id);

  LineBuffer original_;
  KeyIndex original_keys_;
  std::vector<bool> commented_;
  std::unordered_map<std::uint32_t, std::string> commented_text_;

  AddedLines added_;
  std::uint64_t added_count_ = 0;
  std::unordered_map<std::string, KeyNumber, KeyHash, std::equal_to<>>
      added_key_numbers_;
  std::vector<KeyNumber> added_key_;  // per added id, kNoKey for none
  std::set<AddedLines::Id, PlaceOrder> added_by_key_;
};

}  // namespace engine

#endif  // ENGINE_INDEXED_LINES_H_
