// The two ways of the engine side by side, for the differential tests and
// the fuzzers: the records applied one by one to IndexedLines, or in one
// pass (OnePassLines), each giving its log, its written bytes, its count of
// lines and its report (records, edits and warnings) described one line
// each, so that a test compares them whole.

#ifndef TESTS_SUPPORT_BOTH_WAYS_H_
#define TESTS_SUPPORT_BOTH_WAYS_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/change_list.h"
#include "engine/indexed_lines.h"
#include "engine/indexed_set_key.h"
#include "engine/one_pass.h"
#include "engine/record_checks.h"
#include "engine/run_recorder.h"
#include "engine/run_report.h"
#include "tests/support/memory_log.h"
#include "tests/support/written_text.h"

namespace engine::both_ways {

using testing_support::MemoryLog;
using testing_support::WrittenText;

inline std::string Described(const FoundLine& line) {
  return std::to_string(line.as_read) + "+" + std::to_string(line.inserted_by);
}

// Everything a run reports of its records, edits and warnings, one line
// each.
inline std::string Described(const RunReport& report) {
  std::string out;
  for (const RecordReport& r : report.records)
    out += std::to_string(r.line) + " " + r.Section + "|" + r.Key + "|" +
           r.Value + " " + std::string(OutcomeName(r.outcome)) + " " +
           Described(r.anchor) + " " + Described(r.key) + "\n";
  for (const CommentedLine& c : report.edits.commented_out)
    out += "# " + std::to_string(c.line) + " by " + std::to_string(c.record) +
           "\n";
  for (const InsertedLine& i : report.edits.inserted)
    out += "+ after " + std::to_string(i.after) + " by " +
           std::to_string(i.record) + " " + i.text + " commented by " +
           std::to_string(i.commented_by) + "\n";
  for (const RunWarning& w : report.warnings)
    out += std::string(WarningCode(w.kind)) + " " + std::to_string(w.record) +
           " " + w.place + " " + w.text + "\n";
  return out;
}

// What one way of the engine gave: the log, the bytes written, the count
// of lines and the report.
struct Result {
  std::string log;
  std::string written;
  std::int64_t count = 0;
  std::string report;
};

template <typename Lines>
void Finish(const std::string& change_text, const Lines& lines,
            const RecordChecks& checks, const RunRecorder& recorder,
            Result& result) {
  result.written = WrittenText(lines);
  result.count = lines.Count();
  RunReport report;
  recorder.Fill(change_text, lines, report);
  checks.ForEachWarning("werte.ini", "/conf/my.ini", /*backup=*/nullptr, lines,
                        [&](WarningKind kind, std::int64_t record,
                            std::string_view place, std::string_view what) {
                          report.warnings.push_back({kind, record,
                                                     std::string(place),
                                                     std::string(what)});
                        });
  result.report = Described(report);
}

inline Result InOrder(const std::string& text, const std::string& change_text,
                      const NumberedRecords& records,
                      const HashKey& hash_key) {
  Result result;
  IndexedLines lines(text, hash_key, [hash_key] { return hash_key; });
  RecordChecks checks(text);
  RunRecorder recorder;
  MemoryLog log;
  for (const NumberedRecord& r : records) {
    RecordFound found;
    SetKeyValue(lines, log, r.record().Section, r.record().Key, r.record().Value,
                &found);
    checks.Check(r.line_number(), r.record(), found, lines);
    recorder.Applied(r.line_number(), found);
  }
  result.log = log.text();
  Finish(change_text, lines, checks, recorder, result);
  return result;
}

// `threads`: how many pieces the pass reads the text in (0: as it would).
inline Result InOnePass(const std::string& text,
                        const std::string& change_text, OnePassPlan plan,
                        int threads = 0) {
  Result result;
  OnePassLines lines(text, false, std::move(plan), threads);
  RecordChecks checks(lines.TakeHeaders());
  RunRecorder recorder;
  MemoryLog log;
  lines.Apply(log, checks, &recorder);
  result.log = log.text();
  Finish(change_text, lines, checks, recorder, result);
  return result;
}

}  // namespace engine::both_ways

#endif  // TESTS_SUPPORT_BOTH_WAYS_H_
