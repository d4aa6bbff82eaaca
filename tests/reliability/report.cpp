/*
 * Appends rows as tab-separated lines and supplies the repeat count, both steered by environment
 * variables read at each call.
 */
#include "tests/reliability/report.h"

#include <cstdlib>
#include <fstream>

namespace reliability {

void Record(const Row& row) {
  const char* file = std::getenv("ZEILOMAT_RELIABILITY_REPORT");
  if (file == nullptr || *file == '\0') return;
  std::ofstream out(file, std::ios::app);
  // The same tests once more through the file layer's fallbacks.
  if (std::getenv("ZEILOMAT_FALLBACKS_PRELOADED") != nullptr)
    out << "Without O_TMPFILE and RENAME_EXCHANGE: ";
  // Fields are written unescaped, so a tab or line break inside one would shift the columns.
  out << row.what << '\t' << row.trials << '\t' << row.outcome << '\t'
      << row.bytes_lost << '\t' << row.seconds << '\t' << row.max_rss_kb
      << '\n';
}

int Trials(int usual) {
  const char* text = std::getenv("ZEILOMAT_RELIABILITY_TRIALS");
  // Text that is no number becomes 0 and thus `usual`.
  int trials = text != nullptr ? std::atoi(text) : 0;
  return trials > 0 ? trials : usual;
}

}  // namespace reliability
