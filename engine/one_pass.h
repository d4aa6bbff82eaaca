// One pass: the way a run applies a change list in which the rule holds per
// key, in one reading of the target in file order instead of a search per
// record. It gives the same lines, log, checks and report as applying the
// records one by one (IndexedLines, SetKeyValue); docs/ENGINE.md states
// which lists qualify and why the results are the same.
//
// OnePassPlan is made from the change list alone, before the target is
// read: a small table of the records' distinct Section and Key texts, hashed
// under the run's key. The target's key parts are only looked up in it,
// never added, so how long a look-up probes depends on the change list
// alone, and no look-up reads more than OnePassPlan::kMaxProbes slots.
//
// OnePassLines is the target's lines once the plan was applied to them: the
// text as read, the lines it commented out and the lines it added, each in
// file order, written in one merge (WriteTo).

#ifndef ENGINE_ONE_PASS_H_
#define ENGINE_ONE_PASS_H_

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/change_list.h"
#include "engine/line_breaks.h"
#include "engine/owned_text.h"
#include "engine/record_checks.h"
#include "engine/run_log.h"
#include "engine/run_recorder.h"
#include "engine/sip_hash.h"
#include "engine/text_store.h"
#include "engine/working_lines.h"
#include "platform/large_pages.h"

namespace engine {

class OnePassPlan {
 public:
  // How many slots of the table a look-up reads at most; the table starts
  // at a slot a record, is at most half full, and grows to at most
  // kMostSlots slots a text, so that a list whose texts collide costs at
  // most 64 bytes of table a text (or 8 a record) before it goes the
  // general way.
  static constexpr int kMaxProbes = 32;
  static constexpr size_t kMostSlots = 8;

  // The plan for `records` (a change list's usable records, in its order),
  // or nothing when the rule may not hold per key for them, judged from
  // their texts alone: when a record's Key equals any record's Section, or
  // a Key can never equal a key part (KeyNeverFound). Nothing as well when
  // their texts collide in the table past its bound under `hash_key`,
  // which random texts almost never do, and when memory runs out. The
  // general way then takes them.
  // `records` and their texts must outlive the plan and its lines.
  static std::optional<OnePassPlan> For(
      const NumberedRecords& records, const HashKey& hash_key);

 private:
  friend class OnePassLines;
  OnePassPlan() = default;
  static std::optional<OnePassPlan> Made(
      const NumberedRecords& records, const HashKey& hash_key);

  // A distinct text of the records: the number of the Section or the Key
  // it is (one of the two; kNone for the other).
  static constexpr std::uint32_t kNone = ~std::uint32_t{0};
  // Its first bytes are kept beside it, so that a text of up to 16 bytes
  // is compared without reading the change list.
  struct Text {
    Text(std::string_view bytes, std::uint64_t its_hash);
    bool Is(std::string_view other) const;
    std::string_view text;
    std::uint64_t hash;
    std::uint32_t section = kNone;
    std::uint32_t key = kNone;
    char head[16] = {};
  };
  // Inserts `text` unless it is there; its index in texts_, or kNone when
  // the table's bound would be passed. `hash`, when given, is its hash.
  std::uint32_t Place(std::string_view text, const std::uint64_t* hash);
  // The index in texts_ of the text `text` with hash `hash`, or kNone.
  std::uint32_t Find(std::string_view text, std::uint64_t hash) const;
  // Starts loading the first slot a look-up of `hash` reads, and then the
  // text that slot names.
  void Load(std::uint64_t hash) const {
    __builtin_prefetch(slots_.data() + (hash & (slots_.size() - 1)));
  }
  void LoadText(std::uint64_t hash) const {
    std::uint64_t slot = slots_[hash & (slots_.size() - 1)];
    if (slot != 0) __builtin_prefetch(texts_.data() + (slot & 0xffffffffu) - 1);
  }
  // What a text is to the records: the number of the Section it is, or
  // kKeyRole with the number of the Key it is.
  static constexpr std::uint32_t kKeyRole = std::uint32_t{1} << 31;
  static bool IsSection(std::uint32_t role) { return (role & kKeyRole) == 0; }
  static std::uint32_t KeyOf(std::uint32_t role) { return role & ~kKeyRole; }
  std::uint32_t RoleOf(std::uint32_t index) const {
    const Text& text = texts_[index];
    return text.section != kNone ? text.section : kKeyRole | text.key;
  }
  // Give back the table once every look-up is done, the numbers of the
  // records' Keys once the pass is done, and those of their Sections once
  // the records are applied; the records stay.
  void GiveBackTexts();
  void GiveBackKeys();
  void GiveBackSections();
  // Puts the last of texts_ in the table; false when its slots are taken.
  bool PlaceLast();
  bool Grow();

  HashKey hash_key_;
  const NumberedRecords* records_ = nullptr;
  // Per record: the numbers of its Section and its Key.
  platform::LargeVector<std::uint32_t> section_of_;
  platform::LargeVector<std::uint32_t> key_of_;
  std::uint32_t section_count_ = 0;
  std::uint32_t key_count_ = 0;
  // Open addressing: (high half of the hash << 32) | (index in texts_ + 1),
  // 0 where free.
  platform::LargeVector<std::uint64_t> slots_;
  platform::LargeVector<Text> texts_;
  // The texts placed a moment ago, by RecentSlot: a list names the same
  // few Keys again and again.
  std::array<std::uint32_t, 256> recent_;
};

class OnePassLines final : public WorkingLines {
 public:
  // Cuts `text` (after a byte-order mark when `marked`) into lines, looks
  // their key parts up in the plan and keeps those that may matter; then,
  // in file order, finds every record's anchor and the first line as read
  // with its key at or after it, and what the records that found it make
  // of it. Throws std::bad_alloc when memory runs out.
  // The reading is cut at line breaks into as many pieces as `threads`
  // says, each read on a thread of its own; 0 takes as many as pay for the
  // text's size on this machine (ThreadsFor). Lines are met in file order
  // all the same, so that any count gives the same lines and report.
  OnePassLines(OwnedText text, bool marked, OnePassPlan plan,
               int threads = 0);
  OnePassLines(const OnePassLines&) = delete;
  OnePassLines& operator=(const OnePassLines&) = delete;

  // Applies the plan's records, once (their lines count from then on), and
  // tells what each did, in the order of the change list: its "A: " or
  // "M: " line to `log`, its searches to `checks` and, when given, to
  // `recorder`. Whether any record changed the lines.
  bool Apply(RunLog& log, RecordChecks& checks, RunRecorder* recorder);

  // The offsets of the header lines as read, in increasing order, for the
  // run's RecordChecks (given up to it).
  std::vector<std::uint64_t> TakeHeaders() { return std::move(headers_); }

  // How many threads read a text of `size` bytes: one for each
  // kBytesPerThread, at least one, at most kMostThreads and as many as the
  // process has cores. Below 2 MiB a thread, starting them costs more than
  // they save.
  static constexpr int kMostThreads = 4;
  static constexpr size_t kBytesPerThread = size_t{2} << 20;
  static int ThreadsFor(size_t size);

  std::int64_t Count() const override;
  LineEnd line_end() const override { return line_end_; }
  template <typename Sink>
  void WriteTo(Sink& sink) const;
  void Write(files::ContentSink& sink) const override { WriteTo(sink); }
  std::string_view text_as_read() const override { return lines_text_; }
  std::string_view Get(Line line) const override;
  std::uint64_t OriginalAtOrBefore(Line line) const override;
  std::uint64_t OrderInGap(Line line) const override;

 private:
  // A line a record added: after the line as read at `gap`, at place
  // `order` (from 1) among the lines added there; its text is texts_ from
  // `text` for `size` bytes, behind the "# " a later record may put before
  // it.
  struct Added {
    std::uint64_t gap;
    std::uint64_t order;
    std::uint64_t text;
    std::uint32_t size;
    bool commented;
  };
  std::string_view OriginalAt(std::uint64_t offset) const;
  std::string_view AddedText(Line line) const;
  // A key line found by one record after another, as the later ones find
  // it: the line there now, its text up to its first "=" (in two pieces)
  // and after it, and where the next line put after it goes.
  struct Chain {
    Line current;
    std::string_view prefix;
    std::string_view equals;
    std::string_view value;
    bool has_equals;
    std::uint64_t place;
  };
  // A piece of the text, from a line's start to another's or the end, as
  // one thread read it: its breaks, lines and header lines, and the lines
  // whose key part is one of the plan's texts that may matter (offset,
  // OnePassPlan::RoleOf), in file order.
  struct Piece {
    size_t from;
    size_t to;
    BreakCounts breaks;
    std::int64_t count = 0;
    std::vector<std::uint64_t> headers;
    std::vector<std::pair<std::uint64_t, std::uint32_t>> met;
  };
  template <typename Meet>
  void Read(Piece& piece, Meet meet) const;
  void Pass(int threads);
  void FoundLineAsRead(std::uint64_t offset, std::uint32_t first,
                       std::vector<std::uint32_t>& records);
  void Resolve();
  void ResolveAdds(std::vector<std::uint32_t>& records);
  Chain Add(std::uint32_t record);
  void Find(std::uint32_t record, Chain& chain);
  Line AddLine(std::uint64_t gap, std::uint64_t place, std::string_view first,
               std::string_view second, std::string_view third);
  void CommentOut(Line line);
  void PutInOrder();

  OwnedText text_;
  std::string_view lines_text_;
  OnePassPlan plan_;
  LineEnd line_end_ = LineEnd::kCrLf;
  BreakCounts breaks_;
  std::int64_t original_count_ = 0;
  bool applied_ = false;
  // Per record, in the order of the change list: where its searches ended,
  // as RecordFound tells it (FoundBy), in 16 bytes: its anchor is that of
  // its Section, the line it inserted an index in added_ or kNone.
  struct Found {
    Line key = kNoLine;
    std::uint32_t inserted = OnePassPlan::kNone;
    RecordOutcome outcome = RecordOutcome::kNoAnchor;
  };
  platform::LargeVector<Found> found_;
  RecordFound FoundBy(std::uint32_t record) const;
  std::uint64_t AnchorOf(std::uint32_t record) const {
    return anchor_of_[plan_.section_of_[record]];
  }
  static std::uint32_t AddedIndex(Line line) {
    return static_cast<std::uint32_t>(line & ~kAdded);
  }
  // Per section number: the offset of its anchor, or kNoLine.
  std::vector<std::uint64_t> anchor_of_;
  // Per key number: the first record waiting for a line with it, or kNone;
  // per record, the next one waiting for the same line.
  std::vector<std::uint32_t> waiting_;
  platform::LargeVector<std::uint32_t> waiting_next_;
  std::vector<std::uint64_t> headers_;

  std::string texts_;
  platform::LargeVector<Added> added_;
  size_t added_in_pass_ = 0;  // the first added_, in file order
  // The added lines in file order, and the commented-out lines as read in
  // increasing order.
  platform::LargeVector<std::uint32_t> added_in_order_;
  std::vector<std::uint64_t> commented_;
  mutable TextStore commented_texts_;
};

template <typename Sink>
void OnePassLines::WriteTo(Sink& sink) const {
  constexpr std::uint64_t kEnd = ~std::uint64_t{0};
  const std::string_view line_end = LineEndText(line_end_);
  auto next_commented = commented_.begin();
  auto next_added = added_in_order_.begin();
  size_t from = 0;
  for (;;) {
    std::uint64_t comment_at =
        next_commented == commented_.end() ? kEnd : *next_commented;
    std::uint64_t gap_at =
        next_added == added_in_order_.end() ? kEnd : added_[*next_added].gap;
    if (comment_at == kEnd && gap_at == kEnd) break;
    if (comment_at <= gap_at) {
      PutLinesAsRead(sink, lines_text_, from, comment_at, line_end_, breaks_);
      sink.Append("# ");
      from = comment_at;
      ++next_commented;
      continue;
    }
    size_t end = FindBreak(lines_text_.data(), gap_at, lines_text_.size());
    size_t after = end == lines_text_.size()
                       ? end
                       : AfterBreak(lines_text_.data(), end,
                                    lines_text_.size());
    PutLinesAsRead(sink, lines_text_, from, after, line_end_, breaks_);
    for (; next_added != added_in_order_.end() &&
           added_[*next_added].gap == gap_at;
         ++next_added) {
      const Added& added = added_[*next_added];
      sink.Append(std::string_view(texts_).substr(
          added.text - (added.commented ? 2 : 0),
          added.size + (added.commented ? 2 : 0)));
      sink.Append(line_end);
    }
    from = after;
  }
  PutLinesAsRead(sink, lines_text_, from, lines_text_.size(), line_end_,
                 breaks_);
}

}  // namespace engine

#endif  // ENGINE_ONE_PASS_H_
