// A whole run on real files in a temporary folder, from any target and any
// change list. The input is: one byte of flags (bit 0: test mode), two bytes
// giving the target's length (little-endian, cut to what is there), the
// target's bytes, and the change list's bytes.
//
// Properties: the run completes; its log has the counts, only "A: " and
// "M: " lines, and "-- Ende --", and between them exactly the lines the
// reference engine (tests/support/reference) logs for the same records; the
// change list is untouched; with changes (and not in test mode) the backup
// holds the old bytes and the target the reference's lines, one more per
// change; otherwise nothing is written; no other
// file is left in the folder. A change list whose keys are plain and
// distinct (and not used as anchors), applied a second time, changes
// nothing. Both ways of the engine (the general way and, where the records
// qualify for it, the one pass, on one thread and on several) log, write
// and report the same in memory.
// A target or change list holding a NUL byte stops the run with
// the read error in the log's place for it, and nothing is written. A
// UTF-8 byte-order mark at the start of either is no part of the lines the
// reference sees, and a written target starts with it again.

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/change_list.h"
#include "engine/change_run.h"
#include "engine/one_pass.h"
#include "files/posix/posix_file_system.h"
#include "platform/clock.h"
#include "platform/random.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/both_ways.h"
#include "tests/support/reference/line_file.h"
#include "tests/support/reference/set_key.h"

namespace {

using engine::reference::LineIndex;
using engine::reference::WorkingLines;

class RecordingLog : public engine::RunLog {
 public:
  void Append(std::string_view line) override { lines.emplace_back(line); }
  void Clear() override { lines.clear(); }
  std::vector<std::string> lines;
};

// One folder for the whole fuzzing session, in memory where possible, so
// that flushing files to disk costs nothing.
// It is never destroyed: the exit handler that removes it needs its name.
const std::string& Folder() {
  static const std::string* folder = new std::string([] {
    std::string base = std::filesystem::is_directory("/dev/shm")
                           ? "/dev/shm"
                           : std::filesystem::temp_directory_path().string();
    std::string pattern = base + "/zeilomat-fuzz-XXXXXX";
    fuzz::Require(mkdtemp(pattern.data()) != nullptr, "temporary folder made");
    atexit([] { std::filesystem::remove_all(Folder()); });
    return pattern;
  }());
  return *folder;
}

void Write(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  fuzz::Require(static_cast<bool>(out), "input file written");
}

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

std::vector<std::string> Names() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(Folder()))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The log of a completed run: two counts, an empty line, one line per
// change, "-- Ende --". Returns the number of changes.
size_t CheckLog(const std::vector<std::string>& log, size_t target_lines,
                size_t change_lines) {
  fuzz::Require(log.size() >= 4, "the log has counts and an end");
  fuzz::Require(log[0] == "Zeilen in my.ini = " + std::to_string(target_lines),
                "the target's line count");
  fuzz::Require(
      log[1] == "Zeilen in werte.ini = " + std::to_string(change_lines),
      "the change list's line count");
  fuzz::Require(log[2].empty(), "an empty line after the counts");
  fuzz::Require(log.back() == "-- Ende --", "the run ends with -- Ende --");
  for (size_t i = 3; i + 1 < log.size(); ++i)
    fuzz::Require(log[i].rfind("A: ", 0) == 0 || log[i].rfind("M: ", 0) == 0,
                  "between counts and end only A: and M: lines");
  return log.size() - 4;
}

bool IsPlainKey(std::string_view key) {
  return !key.empty() && !fuzz::IsTrimmedByte(key.front()) &&
         !fuzz::IsTrimmedByte(key.back()) &&
         key.find_first_of("#=") == std::string::npos;
}

// Whether every usable record has a plain key, no two share one, and no
// key is also used as an anchor: such a change list, applied again, finds
// its own lines and changes nothing. (A record whose anchor only appears
// through a later record's new key line does change the file again: see
// the seed anchor_made_by_later_record.)
bool KeysPlainAndDistinct(const WorkingLines& change_lines) {
  std::set<std::string, std::less<>> keys;
  std::set<std::string, std::less<>> sections;
  for (LineIndex i = 0; i < change_lines.Count(); ++i) {
    engine::ChangeRecord record = engine::ParseChangeLine(change_lines.Get(i));
    if (record.Section.empty() || record.Key.empty()) continue;
    if (!IsPlainKey(record.Key) || !keys.emplace(record.Key).second)
      return false;
    sections.emplace(record.Section);
  }
  for (const std::string& key : keys)
    if (sections.count(key) != 0) return false;
  return true;
}

const std::string kMark = "\xEF\xBB\xBF";

// `text` without the byte-order mark at its start, and whether it had one.
std::string WithoutMark(const std::string& text, bool* marked) {
  *marked = text.starts_with(kMark);
  return *marked ? text.substr(kMark.size()) : text;
}

bool Run(bool test_mode, RecordingLog& log) {
  engine::RunSettings settings;
  settings.TargetPath = Folder() + "/my.ini";
  settings.ChangeListPath = Folder() + "/werte.ini";
  settings.AutoRun = !test_mode;
  settings.TestMode = test_mode;
  files::PosixFileSystem file_system;
  platform::FixedClock clock({2024, 5, 17});
  try {
    platform::FixedRandom random(1);
    return engine::RunChanges(settings, log, file_system, clock, random).completed;
  } catch (const platform::Exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    fuzz::Require(false, "writing the target in a healthy folder succeeds");
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  bool test_mode = data[0] & 1;
  size_t target_size = std::min<size_t>(data[1] | (data[2] << 8), size - 3);
  std::string target(reinterpret_cast<const char*>(data) + 3, target_size);
  std::string changes(reinterpret_cast<const char*>(data) + 3 + target_size,
                      size - 3 - target_size);

  for (const std::string& name : Names())
    std::filesystem::remove_all(Folder() + "/" + name);
  Write(Folder() + "/my.ini", target);
  Write(Folder() + "/werte.ini", changes);
  const std::string backup = "my_2024-05-17.ini";

  RecordingLog log;
  const bool completed = Run(test_mode, log);
  const bool target_nul = target.find('\0') != std::string::npos;
  if (target_nul || changes.find('\0') != std::string::npos) {
    fuzz::Require(!completed, "a NUL byte stops the run");
    const std::string failed =
        "Datei " + Folder() + (target_nul ? "/my.ini" : "/werte.ini") +
        " kann nicht gelesen werden";
    fuzz::Require(log.lines.size() == (target_nul ? 1u : 2u) &&
                      log.lines.back() == failed,
                  "the read error in its place");
    fuzz::Require(Names() == std::vector<std::string>{"my.ini", "werte.ini"},
                  "a NUL byte: no other file in the folder");
    fuzz::Require(Read(Folder() + "/my.ini") == target,
                  "a NUL byte: the target is untouched");
    return 0;
  }
  fuzz::Require(completed, "the run completes");
  bool target_marked = false;
  bool changes_marked = false;
  const WorkingLines target_lines =
      engine::reference::SplitLines(WithoutMark(target, &target_marked));
  const WorkingLines change_lines =
      engine::reference::SplitLines(WithoutMark(changes, &changes_marked));
  size_t changed = CheckLog(log.lines, static_cast<size_t>(target_lines.Count()),
                            static_cast<size_t>(change_lines.Count()));

  // The same records on the reference engine: the same changes logged, and
  // the same lines written.
  WorkingLines reference_lines = target_lines;
  RecordingLog reference_log;
  for (LineIndex i = 0; i < change_lines.Count(); ++i) {
    engine::ChangeRecord record = engine::ParseChangeLine(change_lines.Get(i));
    if (!record.Section.empty() && !record.Key.empty())
      engine::reference::SetKeyValue(reference_lines, reference_log,
                                     record.Section, record.Key, record.Value);
  }
  fuzz::Require(std::equal(log.lines.begin() + 3, log.lines.end() - 1,
                           reference_log.lines.begin(),
                           reference_log.lines.end()),
                "the changes logged are the reference's");

  // Both ways of the engine on the same records, in memory: the general
  // way always, the one pass when the records qualify for it; the same log
  // as the reference, the same bytes, lines and report as each other.
  const std::string change_text = WithoutMark(changes, &changes_marked);
  const std::string target_as_read = WithoutMark(target, &target_marked);
  const engine::NumberedRecords records =
      engine::UsableRecords(change_text);
  const engine::HashKey hash_key{0x5eed, 0xc0ffee};
  const engine::both_ways::Result in_order = engine::both_ways::InOrder(
      target_as_read, change_text, records, hash_key);
  std::string reference_text;
  for (const std::string& line : reference_log.lines)
    reference_text.append(line).append("\n");
  fuzz::Require(in_order.log == reference_text,
                "the general way logs the reference's changes");
  if (std::optional<engine::OnePassPlan> plan =
          engine::OnePassPlan::For(records, hash_key)) {
    const engine::both_ways::Result passed = engine::both_ways::InOnePass(
        target_as_read, change_text, std::move(*plan));
    fuzz::Require(passed.log == in_order.log,
                  "the one pass logs what the general way logs");
    fuzz::Require(passed.written == in_order.written,
                  "the one pass writes what the general way writes");
    fuzz::Require(passed.count == in_order.count,
                  "the one pass counts the lines the general way counts");
    fuzz::Require(passed.report == in_order.report,
                  "the one pass reports what the general way reports");
    // Read in two to four pieces on threads, it gives the same again.
    const int threads = 2 + static_cast<int>(target_as_read.size() % 3);
    const engine::both_ways::Result on_threads = engine::both_ways::InOnePass(
        target_as_read, change_text,
        *engine::OnePassPlan::For(records, hash_key), threads);
    fuzz::Require(on_threads.log == passed.log &&
                      on_threads.written == passed.written &&
                      on_threads.count == passed.count &&
                      on_threads.report == passed.report,
                  "the one pass on threads gives what it gives on one");
  }

  fuzz::Require(Read(Folder() + "/werte.ini") == changes,
                "the change list is untouched");
  if (changed == 0 || test_mode) {
    fuzz::Require(Names() == std::vector<std::string>{"my.ini", "werte.ini"},
                  "nothing written: no other file in the folder");
    fuzz::Require(Read(Folder() + "/my.ini") == target,
                  "nothing written: the target is untouched");
    return 0;
  }
  fuzz::Require(
      Names() == std::vector<std::string>{"my.ini", backup, "werte.ini"},
      "after a write: target, backup and change list, no temporary file");
  fuzz::Require(Read(Folder() + "/" + backup) == target,
                "the backup holds the old bytes");
  std::string written = Read(Folder() + "/my.ini");
  bool written_marked = false;
  const LineIndex written_lines =
      engine::reference::SplitLines(WithoutMark(written, &written_marked))
          .Count();
  fuzz::Require(written_lines == target_lines.Count() +
                                     static_cast<LineIndex>(changed),
                "each change adds one line");
  const std::string target_text = WithoutMark(target, &target_marked);
  const std::string line_end =
      engine::reference::LineEndOf(target_text, target_marked);
  fuzz::Require(
      written == (target_marked ? kMark : std::string()) +
                     engine::reference::JoinLines(reference_lines, line_end),
      "the target holds the reference's lines, each with the line end its "
      "breaks chose, behind the mark it started with");

  if (!KeysPlainAndDistinct(change_lines)) return 0;
  RecordingLog again;
  fuzz::Require(Run(false, again), "the second run completes");
  fuzz::Require(CheckLog(again.lines, static_cast<size_t>(written_lines),
                         static_cast<size_t>(change_lines.Count())) == 0,
                "plain, distinct keys applied again change nothing");
  fuzz::Require(Read(Folder() + "/my.ini") == written,
                "the second run leaves the target as it was");
  fuzz::Require(Read(Folder() + "/" + backup) == target,
                "the second run leaves the backup as it was");
  fuzz::Require(
      Names() == std::vector<std::string>{"my.ini", backup, "werte.ini"},
      "the second run leaves no other file");
  return 0;
}
