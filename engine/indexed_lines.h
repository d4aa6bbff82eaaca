// IndexedLines: the target's lines during a run, for large files. The text
// is kept as read, its lines as views into it until they change; a KeyIndex
// lists the lines as read by key part, AddedLines holds inserted lines, and
// a tree orders the inserted lines by key part and document position (a
// key's added lines enter it when a search of that key first needs it).
// A search finds the first line at or after its start whose key part
// (KeyPartOf) equals the key: a short scan of the lines from the start,
// where the key most often stands, and an O(log n) look-up in the index and
// the tree beyond it, or wherever the scan cannot decide. The new text is
// never built whole: WriteTo produces it piece by piece from the spans of
// the text as read that stay and the lines that changed. docs/ENGINE.md
// shows how the parts work together.
//
// A Line names one line for good: it keeps naming the same line however
// many lines are inserted around it. A line as read is named by the offset
// where it starts in the text, an added line by kAdded and its AddedLines
// id.

#ifndef ENGINE_INDEXED_LINES_H_
#define ENGINE_INDEXED_LINES_H_

#include <algorithm>
#include <cstdint>
#include <memory_resource>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/added_lines.h"
#include "engine/key_index.h"
#include "engine/line_breaks.h"
#include "engine/owned_text.h"
#include "engine/text_store.h"
#include "platform/large_pages.h"

namespace engine {

class IndexedLines {
 public:
  using Line = std::uint64_t;
  static constexpr Line kNoLine = ~Line{0};

  // Cuts `text` into lines (line_breaks.h); every hash table of the
  // lines hashes under `hash_key`, which a run chooses at random, and the
  // index of key parts draws a new key from `fresh_keys` when they collide
  // too often under it (KeyIndex). Throws std::bad_alloc when the text is
  // too large to hold and index. `marked`: the text came after a
  // byte-order mark, which tells the line end of a text without breaks.
  IndexedLines(OwnedText text, const HashKey& hash_key,
               HashKeySource fresh_keys, bool marked = false);
  IndexedLines(const IndexedLines&) = delete;
  IndexedLines& operator=(const IndexedLines&) = delete;

  std::int64_t Count() const;
  // What every line is written with, chosen from the breaks the text was
  // cut at (ChooseLineEnd): the writer's and test mode's one answer.
  LineEnd line_end() const { return line_end_; }
  // Makes room for `count` more inserted lines, so that inserting them
  // moves nothing.
  void Reserve(size_t count);

  // The first line whose key part equals `key`, or kNoLine; with `start`,
  // the first at or after `start`. An empty key is never found.
  Line Find(std::string_view key);
  Line FindFrom(Line start, std::string_view key);

  std::string_view Get(Line line) const;

  // Looking ahead: a run that knows the anchors of the records it applies
  // next starts loading what their searches will read, step by step
  // (KeyIndex::LoadSlot), the furthest record first. Changes nothing.
  struct Ahead {
    std::uint64_t hash = 0;
    KeyIndex::KeyNumber number = KeyIndex::kNoNumber;
  };
  // Step 1: the anchor's hash and its slot in the table.
  Ahead LoadAhead(std::string_view anchor) const;
  // Step 2: the number in that slot, and its entry and line list.
  void LoadEntry(Ahead& ahead) const;
  // Step 3: the anchor's line.
  void LoadAnchor(const Ahead& ahead) const;
  // Just before the record is applied: when the number the steps found is
  // the anchor's (the same text; numbers never change), the search for the
  // anchor starts from it instead of hashing the text again.
  void Expect(std::string_view anchor, const Ahead& ahead);
  // Whether `line` is a line as read (named by its offset in the text),
  // and the offset of the line as read that `line` is or stands after.
  static bool IsOriginalLine(Line line) { return IsOriginal(line); }
  std::uint64_t OriginalAtOrBefore(Line line) const {
    return IsOriginal(line) ? line : added_.gap(AddedId(line));
  }
  // Where `line` stands among the lines added after the same line as read:
  // 0 for a line as read, above 0 and growing downwards for added lines.
  std::uint64_t OrderInGap(Line line) const {
    return IsOriginal(line) ? 0 : added_.label(AddedId(line));
  }
  // The text the lines as read are cut from; a line as read is named by
  // its offset in it.
  std::string_view text_as_read() const { return lines_text_; }
  // Puts "# " before the line, which then has no key part.
  void CommentOut(Line line);
  // Inserts `text` directly after `line` and returns the new line.
  Line InsertAfter(Line line, std::string_view text);

  // Every line followed by line_end(), the last one too, into `sink`:
  // anything with Append(std::string_view) that takes the pieces in order.
  // The unchanged spans of the text as read go in pieces as long as
  // possible (whole, where their lines already end so), the changed lines
  // one by one. May be called more than once; gives the same bytes each time.
  template <typename Sink>
  void WriteTo(Sink& sink) const;

 private:
  using KeyNumber = KeyIndex::KeyNumber;
  // Lines as read are named by their offset in the text, added lines by
  // this bit and their id.
  static constexpr Line kAdded = Line{1} << 63;
  // What FindNear gives when the lines it read do not decide the search.
  static constexpr Line kUndecided = kNoLine - 1;

  // An added line with a key part, where it stands among the added lines:
  // by key part first, then in document order. The label follows every
  // renumbering of AddedLines without changing the order of the tree.
  struct Entry {
    KeyNumber number;
    AddedLines::Id id;
    std::uint64_t gap;
    mutable std::uint64_t label;
  };
  struct EntryOrder {
    bool operator()(const Entry& a, const Entry& b) const;
  };
  using Entries =
      std::set<Entry, EntryOrder, std::pmr::polymorphic_allocator<Entry>>;

  static bool IsOriginal(Line line) { return (line & kAdded) == 0; }
  static AddedLines::Id AddedId(Line line) {
    return static_cast<AddedLines::Id>(line & ~kAdded);
  }
  std::string_view OriginalAt(std::uint64_t offset) const;
  // The offset where the line after the one starting at `at` starts, or
  // the size of the text.
  size_t NextLineStart(size_t at) const {
    size_t end = FindBreak(lines_text_.data(), at, lines_text_.size());
    return end == lines_text_.size()
               ? end
               : AfterBreak(lines_text_.data(), end, lines_text_.size());
  }
  KeyNumber NumberOf(std::string_view key);
  Line FirstAddedWith(KeyNumber number, AddedLines::Id id) const;
  Line FirstAddedFrom(KeyNumber number, Line start);
  Line FindNear(KeyNumber number, std::string_view key, Line start);
  Line FindFar(KeyNumber number, Line start);
  void PlantTree(KeyNumber number);
  using Marks = platform::LargeVector<std::uint64_t>;
  static bool Marked(const Marks& marks, std::uint64_t offset) {
    std::uint64_t mark = offset >> kMarkShift;
    return (marks[mark / 64] >> (mark % 64)) & 1;
  }
  static void Mark(Marks& marks, std::uint64_t offset) {
    std::uint64_t mark = offset >> kMarkShift;
    marks[mark / 64] |= std::uint64_t{1} << (mark % 64);
  }
  bool IsCommented(std::uint64_t offset) const {
    return Marked(commented_marks_, offset) &&
           commented_.find(offset) != commented_.end();
  }
  void IndexAdded(AddedLines::Id id);
  template <typename Sink>
  void PutOriginal(Sink& sink, size_t from, size_t to) const;

  // Nodes of the maps and the tree, which come and go once per record, are
  // carved from large blocks instead of allocated one by one.
  std::pmr::monotonic_buffer_resource nodes_;
  // The text as read.
  OwnedText text_;
  std::string_view lines_text_;  // the text before its first NUL
  std::optional<KeyIndex> keys_;
  LineEnd line_end_;
  std::int64_t original_count_;
  std::string last_key_;
  KeyNumber last_number_ = KeyIndex::kNoNumber;
  // Lines as read that were commented out, each with its new text once it
  // was asked for (empty before).
  mutable std::pmr::unordered_map<std::uint64_t, std::string_view, KeyedHash>
      commented_;
  // One bit for every 16 bytes of the text, set where a line as read that
  // starts in them has lines added after it (gap_marks_), or was commented
  // out (commented_marks_): a search passes a line whose bit is clear
  // without looking it up in a map.
  static constexpr int kMarkShift = 4;
  Marks gap_marks_;
  Marks commented_marks_;
  // The texts of commented-out lines as read, and added key parts that no
  // line as read carries (the index keeps views of them).
  mutable TextStore texts_;

  AddedLines added_;
  std::int64_t added_count_ = 0;
  // Per added id: the number of its key part (kNoNumber for none, and once it
  // is commented out), its entry in the tree or the tree's end, and the
  // next id of its key that waits to enter the tree.
  std::vector<KeyNumber> added_key_;
  std::vector<Entries::iterator> entry_of_;
  std::vector<AddedLines::Id> waiting_next_;
  // Per key number: how many added lines carry it, whether they are in the
  // tree, and else the first of them waiting to enter it.
  struct KeyAdded {
    std::uint32_t count = 0;
    bool in_tree = false;
    AddedLines::Id waiting = AddedLines::kNone;
  };
  std::vector<KeyAdded> added_of_key_;
  Entries added_by_key_;
  // Where the last search of the tree ended: most often where the next
  // insert goes, which then costs no second search.
  Entries::iterator hint_;
};

// Lines as read that end in the line end go out as they are, many at a
// time (the whole span at once when the cut found no other break); any
// other break becomes the line end, and so does the end of a last line
// without one.
template <typename Sink>
void IndexedLines::PutOriginal(Sink& sink, size_t from, size_t to) const {
  const char* data = lines_text_.data();
  const bool crlf = line_end_ == LineEnd::kCrLf;
  const std::string_view line_end = LineEndText(line_end_);
  if (crlf ? keys_->breaks().AllCrLf() : keys_->breaks().AllLf()) {
    sink.Append(std::string_view(data + from, to - from));
    if (to == lines_text_.size() && from < to && data[to - 1] != '\n')
      sink.Append(line_end);
    return;
  }
  size_t run = from;
  size_t at = from;
  while (at < to) {
    size_t end = FindBreak(data, at, to);
    if (end == to) {
      sink.Append(std::string_view(data + run, to - run));
      sink.Append(line_end);
      return;
    }
    size_t after = AfterBreak(data, end, to);
    if (crlf ? after - end == 2 : data[end] == '\n') {  // the line end
      at = after;
      continue;
    }
    sink.Append(std::string_view(data + run, end - run));
    sink.Append(line_end);
    run = at = after;
  }
  sink.Append(std::string_view(data + run, to - run));
}

// The changes are merged in by offset: a commented-out line gets its "# "
// where it starts, the lines added in a gap follow the whole line before it.
template <typename Sink>
void IndexedLines::WriteTo(Sink& sink) const {
  std::vector<std::uint64_t> commented;
  commented.reserve(commented_.size());
  for (const auto& [offset, text] : commented_) commented.push_back(offset);
  std::sort(commented.begin(), commented.end());
  std::vector<std::pair<std::uint64_t, AddedLines::Id>> gaps = added_.Gaps();

  constexpr std::uint64_t kEnd = ~std::uint64_t{0};
  auto next_commented = commented.begin();
  auto next_gap = gaps.begin();
  size_t from = 0;
  for (;;) {
    std::uint64_t comment_at =
        next_commented == commented.end() ? kEnd : *next_commented;
    std::uint64_t gap_at = next_gap == gaps.end() ? kEnd : next_gap->first;
    if (comment_at == kEnd && gap_at == kEnd) break;
    if (comment_at <= gap_at) {
      PutOriginal(sink, from, comment_at);
      sink.Append("# ");
      from = comment_at;
      ++next_commented;
      continue;
    }
    size_t after = NextLineStart(gap_at);
    PutOriginal(sink, from, after);
    for (AddedLines::Id id = next_gap->second; id != AddedLines::kNone;
         id = added_.Next(id)) {
      sink.Append(added_.text(id));
      sink.Append(LineEndText(line_end_));
    }
    from = after;
    ++next_gap;
  }
  PutOriginal(sink, from, lines_text_.size());
}

}  // namespace engine

#endif  // ENGINE_INDEXED_LINES_H_
