// The reliability table's rows. When ZEILOMAT_RELIABILITY_REPORT names a
// file, every test appends its rows to it (tests/reliability/run turns them
// into docs/RELIABILITY.md); otherwise rows go nowhere. Rows of a run
// through the fallbacks (ZEILOMAT_FALLBACKS_PRELOADED) say so.

#ifndef TESTS_RELIABILITY_REPORT_H_
#define TESTS_RELIABILITY_REPORT_H_

#include <cstdint>
#include <string>

namespace reliability {

struct Row {
  std::string what = {};     // the fault or the input class
  int trials = 1;
  std::string outcome = {};  // what happened, in a few words
  std::uint64_t bytes_lost = 0;
  double seconds = 0;   // the longest single run
  long max_rss_kb = 0;  // the largest memory use of a single run
};

void Record(const Row& row);

// How many times to repeat a fault that strikes at a random moment:
// ZEILOMAT_RELIABILITY_TRIALS when set, else `usual`.
int Trials(int usual);

}  // namespace reliability

#endif  // TESTS_RELIABILITY_REPORT_H_
