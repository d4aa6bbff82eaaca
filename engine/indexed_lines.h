// IndexedLines: the target's lines during a run, for large files. The text
// is kept as read, its lines as views into it until they change; a KeyIndex
// lists the lines as read by key part, AddedLines holds inserted lines, and
// a tree orders the inserted lines by key part and document position (a
// key's added lines enter it when a search of that key first needs it).
// A search finds the first line at or after its start whose key part
// (KeyPartOf) equals the key: an O(log n) look-up in the index and one in
// the tree, whichever line comes first. The new text is never built whole:
// WriteTo produces it piece by piece from the spans of the text as read that
// stay and the lines that changed. docs/ENGINE.md shows how the parts work
// together.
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
#include "engine/working_lines.h"
#include "engine/owned_text.h"
#include "engine/text_store.h"

namespace engine {

class IndexedLines final : public WorkingLines {
 public:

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

  std::int64_t Count() const override;
  LineEnd line_end() const override { return line_end_; }
  // Makes room for `count` more inserted lines, so that inserting them
  // moves nothing.
  void Reserve(size_t count);

  // The first line whose key part equals `key`, or kNoLine; with `start`,
  // the first at or after `start`. An empty key is never found.
  Line FindKeyLine(std::string_view key);
  Line FindKeyLine(Line start, std::string_view key);

  std::string_view Get(Line line) const override;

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
  std::uint64_t OriginalAtOrBefore(Line line) const override {
    return IsOriginal(line) ? line : added_.gap(AddedId(line));
  }
  std::uint64_t OrderInGap(Line line) const override {
    return IsOriginal(line) ? 0 : added_.label(AddedId(line));
  }
  std::string_view text_as_read() const override { return lines_text_; }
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
  void Write(files::ContentSink& sink) const override { WriteTo(sink); }

 private:
  using KeyNumber = KeyIndex::KeyNumber;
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
  Line FirstFrom(KeyNumber number, Line start);
  void PlantTree(KeyNumber number);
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

template <typename Sink>
void IndexedLines::PutOriginal(Sink& sink, size_t from, size_t to) const {
  PutLinesAsRead(sink, lines_text_, from, to, line_end_, keys_->breaks());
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
