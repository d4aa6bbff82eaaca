// Revert blocks: how the edits of one run are put back in a target that
// may have changed since. B is the target as the run read it, R as the run
// wrote it, C as it stands now; each is a list of lines, compared without
// their line ends.
//
// A block is a run of R's lines that the run made (its "# " lines, the
// lines after them and the lines it inserted) together with the lines of
// B it commented out there; every other line of R is a line of B, in
// order. A block's context is the line of R directly above it and the one
// directly below it (or the start or the end of the file); blocks whose
// contexts overlap are one block. A block is clean when the line diff from
// R to C keeps the block and its context, inserts nothing between them,
// and the block with its context occurs in C exactly once. Putting a clean
// block back replaces its lines in C by its lines of B; every other line
// of C stays.

#ifndef ENGINE_REVERT_BLOCKS_H_
#define ENGINE_REVERT_BLOCKS_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/run_report.h"
#include "engine/sip_hash.h"

namespace engine {

using LineList = std::vector<std::string_view>;

// The lines of `text` as the program cuts them (line_breaks.h), without a
// byte-order mark at its start.
LineList CutLines(std::string_view text);

struct RevertBlock {
  std::size_t r_begin, r_end;  // R's lines [r_begin, r_end)
  std::size_t b_begin, b_end;  // B's lines [b_begin, b_end) they stand for
};

// The blocks of a run's edits (run_report.h) on `b_count` lines as read,
// merged where their contexts overlap, in file order; nothing when the
// edits do not fit `b_count` and `r_count`.
std::optional<std::vector<RevertBlock>> BlocksOf(const RunEdits& edits,
                                                 std::size_t b_count,
                                                 std::size_t r_count);

// The most lines the diff from R to C looks at: the lines from the first to
// the last that differ, in R and C together, when both have such lines (a
// diff that only inserts or only takes out lines needs none). A diff that
// needs more is not computed.
inline constexpr std::size_t kDiffBound = 10000;

// A block as found in C: clean, and then where its lines of R stand in C,
// or not, and then the lines of C where it should be.
struct PlacedBlock {
  RevertBlock block;
  bool clean = false;
  std::size_t c_begin = 0;  // clean: its first line of R in C
  // Not clean: the lines of C between the nearest lines of R above and
  // below it that C kept, [c_from, c_to).
  std::size_t c_from = 0, c_to = 0;
};

// Each block placed in C, in order; nothing when the diff passes
// kDiffBound. `key` hashes C's lines for the count of occurrences.
std::optional<std::vector<PlacedBlock>> PlaceBlocks(
    const LineList& r, const LineList& c,
    const std::vector<RevertBlock>& blocks, const HashKey& key);

// C with every placed block put back to its lines of B (all must be clean).
LineList PutBack(const LineList& b, const LineList& c,
                 const std::vector<PlacedBlock>& placed);

}  // namespace engine

#endif  // ENGINE_REVERT_BLOCKS_H_
