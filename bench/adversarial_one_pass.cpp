// The one pass against the inputs that would hurt it most, beside random
// texts of the same shape: whole runs (RunChanges) in memory whose first
// hash key is one the attacker knows, as a run's would be if it leaked;
// the keys a run draws after it come from std::random_device.
//
// The shape: sections of 20 lines, a header "[" 14 bytes "]" and 19 lines
// "key=1" with 16-byte key parts, all distinct; one record per 10 lines,
// its Section any header, half of them changing one of its section's key
// parts, half adding a new one. The cases:
//
//   random        every text random;
//   random, general way  the same with one record more whose Key is
//                 another record's Section, so that the list goes the
//                 general way: what that way costs on its own;
//   target, 1/N   the key parts no record names (nine in ten) chosen so
//                 that their look-ups start where the plan's table, as the
//                 attacker can work it out from the change list and the
//                 key, holds its longest runs of taken slots: the slots
//                 from which a look-up reads the most, the top 1/N of them
//                 (N tries a key part);
//   list, 1/N     every text the records name chosen so that it lands in
//                 the first 1/N of the plan's first table: the plan grows
//                 (up to OnePassPlan::kMostSlots slots a text) and, when
//                 they still collide, the list goes the general way;
//   list, late    random texts but for the keys the last 65 adding records
//                 add, which share their first slot in the largest table
//                 the plan may make: it grows that far before the list
//                 goes the general way.
//
// Which way each took is OnePassPlan::For's answer for its records under
// the known key, which the run asks the same.

#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <bit>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "bench/adversarial.h"
#include "engine/change_list.h"
#include "engine/change_run.h"
#include "engine/key_index.h"
#include "engine/one_pass.h"
#include "platform/clock.h"
#include "platform/random.h"

namespace bench {
namespace {

constexpr size_t kSectionLines = 20;
constexpr size_t kKeysPerSection = kSectionLines - 1;

// What the records name, whatever the texts: per record its section and
// the key part of that section it changes, or -1 when it adds a key.
struct Shape {
  size_t sections;
  std::vector<std::uint32_t> section;
  std::vector<std::int32_t> key;
};

Shape MakeShape(size_t lines) {
  Random pick(lines);
  Shape shape{lines / kSectionLines, {}, {}};
  for (size_t r = 0; r < lines / 10; ++r) {
    shape.section.push_back(
        static_cast<std::uint32_t>(pick() % shape.sections));
    shape.key.push_back(
        r % 2 ? -1 : static_cast<std::int32_t>(pick() % kKeysPerSection));
  }
  return shape;
}

// The plan's table as the attacker works it out from the change list and
// the key: its first size, the records' texts placed in their order, each
// in the first free slot within kMaxProbes of its own, growing when one
// finds none or the table would be more than half full, up to kMostSlots a
// text (engine/one_pass.cpp).
class PlanModel {
 public:
  explicit PlanModel(size_t records) : slots_(FirstSlots(records), 0) {}

  // A slot a record, so that a text every second record leaves it half
  // full.
  static size_t FirstSlots(size_t records) {
    return std::bit_ceil(records + 16);
  }

  // False once the plan would give up: the list goes the general way.
  bool Place(const std::string& text) {
    if (gave_up_) return false;
    if ((hashes_.size() + 1) * 2 > slots_.size() && !Grow())
      return !(gave_up_ = true);
    if (seen_.count(text)) return true;
    seen_.emplace(text, hashes_.size());
    hashes_.push_back(engine::SipHash(kKnownKey, text));
    if (!PlaceAt(hashes_.size() - 1) && !Grow()) return !(gave_up_ = true);
    return true;
  }

  // How many slots a look-up of a text that is not in the table reads
  // when it starts at `slot`.
  int Reads(std::uint64_t slot) const {
    const std::uint64_t mask = slots_.size() - 1;
    int reads = 1;
    for (std::uint64_t at = slot & mask; slots_[at] != 0 && reads < kMaxProbes;
         at = (at + 1) & mask)
      ++reads;
    return reads;
  }

  // The same for a text with hash `hash`, found or not.
  int ReadsFor(std::uint64_t hash) const {
    const std::uint64_t mask = slots_.size() - 1;
    std::uint64_t at = hash & mask;
    for (int reads = 1; reads <= kMaxProbes; ++reads, at = (at + 1) & mask)
      if (slots_[at] == 0 || hashes_[slots_[at] - 1] == hash) return reads;
    return kMaxProbes;
  }

  size_t slots() const { return slots_.size(); }
  size_t texts() const { return hashes_.size(); }

 private:
  static constexpr int kMaxProbes = engine::OnePassPlan::kMaxProbes;

  bool PlaceAt(size_t index) {
    const std::uint64_t mask = slots_.size() - 1;
    std::uint64_t at = hashes_[index] & mask;
    for (int probe = 0; probe < kMaxProbes; ++probe, at = (at + 1) & mask) {
      if (slots_[at] == 0) {
        slots_[at] = static_cast<std::uint32_t>(index + 1);
        return true;
      }
    }
    return false;
  }

  bool Grow() {
    for (;;) {
      if (slots_.size() * 2 >
          engine::OnePassPlan::kMostSlots * (hashes_.size() + 1))
        return false;
      slots_.assign(slots_.size() * 2, 0);
      bool placed = true;
      for (size_t i = 0; i < hashes_.size() && placed; ++i) placed = PlaceAt(i);
      if (placed) return true;
    }
  }

  std::vector<std::uint32_t> slots_;  // index in hashes_ + 1, 0 where free
  std::vector<std::uint64_t> hashes_;
  std::unordered_map<std::string, size_t> seen_;
  bool gave_up_ = false;
};

struct PassCase {
  std::string name;
  std::string target;
  std::string changes;
  bool pass = false;  // OnePassPlan::For gave a plan
  size_t slots = 0;   // the model's table
  size_t texts = 0;   // the records' distinct texts
  double reads = 0;   // slots a key part's look-up reads, mean
  int rekeys = 0;     // the general way's new hash keys
};

// A text the records name, or one they do not (the target's other key
// parts), of the kind given: a header or a key part.
using MakeText = std::function<std::string(bool header)>;
// The key parts no record names, once the model of the plan is known.
using MakeOther = std::function<std::string(const PlanModel& model)>;

// How a list ends: as its shape makes it; with one record more whose Key is
// another record's Section, which sends it the general way; or with the
// keys its last kLateKeys adding records add chosen to collide under the
// key, so that the plan grows as far as it may before it gives up.
enum class Ending { kAsIs, kGeneralWay, kLateCollisions };
// More than fit in the slots that texts whose own slots lie within 32 of
// one another can reach.
constexpr size_t kLateKeys = 2 * engine::OnePassPlan::kMaxProbes + 1;

PassCase BuildPass(const std::string& name, const Shape& shape,
                   const MakeText& named, const MakeOther& other,
                   Random& random, Ending ending = Ending::kAsIs) {
  PassCase c{name, {}, {}};
  std::vector<std::string> headers(shape.sections);
  std::vector<std::string> keys(shape.sections * kKeysPerSection);
  std::vector<bool> header_named(shape.sections, false);
  std::vector<bool> key_named(keys.size(), false);
  const size_t records = shape.section.size();
  std::vector<std::string> added(records);
  for (size_t r = 0; r < records; ++r) {
    header_named[shape.section[r]] = true;
    if (shape.key[r] >= 0)
      key_named[shape.section[r] * kKeysPerSection +
                static_cast<size_t>(shape.key[r])] = true;
  }
  for (size_t s = 0; s < shape.sections; ++s)
    headers[s] = header_named[s] ? named(true) : RandomHeader(random);
  for (size_t k = 0; k < keys.size(); ++k)
    if (key_named[k]) keys[k] = named(false);
  for (size_t r = 0; r < records; ++r)
    if (shape.key[r] < 0) added[r] = named(false);
  if (ending == Ending::kLateCollisions) {
    // The plan grows its table to at most kMostSlots slots a text: the
    // last table it makes is the last power of two within that, and texts
    // that share their first slot in it share it in every smaller one.
    std::unordered_set<std::string_view> distinct;
    for (size_t r = 0; r < records; ++r) {
      distinct.insert(headers[shape.section[r]]);
      distinct.insert(
          shape.key[r] < 0
              ? std::string_view(added[r])
              : std::string_view(keys[shape.section[r] * kKeysPerSection +
                                      static_cast<size_t>(shape.key[r])]));
    }
    const std::uint64_t last =
        std::bit_floor(engine::OnePassPlan::kMostSlots * (distinct.size() + 1));
    size_t chosen = 0;
    for (size_t r = records; r-- > 0 && chosen < kLateKeys;) {
      if (shape.key[r] >= 0) continue;
      do {
        added[r] = RandomKey(random);
      } while ((engine::SipHash(kKnownKey, added[r]) & (last - 1)) >=
               static_cast<std::uint64_t>(engine::OnePassPlan::kMaxProbes));
      ++chosen;
    }
  }
  PlanModel model(records);
  c.changes.reserve(records * 40);
  for (size_t r = 0; r < records; ++r) {
    const std::string& section = headers[shape.section[r]];
    const std::string& key = shape.key[r] < 0
                                 ? added[r]
                                 : keys[shape.section[r] * kKeysPerSection +
                                        static_cast<size_t>(shape.key[r])];
    model.Place(section);
    model.Place(key);
    c.changes += section + "\t" + key + "\t" + std::to_string(r + 2) + "\r\n";
  }
  if (ending == Ending::kGeneralWay)
    c.changes += headers[shape.section[1]] + "\t" + headers[shape.section[0]] +
                 "\t1\r\n";
  for (size_t k = 0; k < keys.size(); ++k)
    if (!key_named[k]) keys[k] = other(model);
  c.target.reserve(shape.sections * kSectionLines * (kKeySize + 4));
  double reads = 0;
  for (size_t s = 0; s < shape.sections; ++s) {
    c.target += headers[s] + "\r\n";
    reads += model.ReadsFor(engine::SipHash(kKnownKey, headers[s]));
    for (size_t k = 0; k < kKeysPerSection; ++k) {
      const std::string& key = keys[s * kKeysPerSection + k];
      c.target += key + "=1\r\n";
      reads += model.ReadsFor(engine::SipHash(kKnownKey, key));
    }
  }
  c.reads = reads / static_cast<double>(shape.sections * kSectionLines);
  engine::NumberedRecords usable = engine::UsableRecords(c.changes);
  c.pass = engine::OnePassPlan::For(usable, kKnownKey).has_value();
  c.slots = model.slots();
  c.texts = model.texts();
  if (!c.pass) {
    engine::KeyIndex index(c.target, kKnownKey, FreshKey);
    c.rekeys = index.rekey_count();
  }
  return c;
}

// The first key a run draws is the known one; every later one comes from
// the system.
class KnownFirstKey : public platform::Random {
 public:
  void Fill(void* bytes, std::size_t size) override {
    if (!drawn_ && size == sizeof kKnownKey) {
      drawn_ = true;
      std::memcpy(bytes, &kKnownKey, size);
      return;
    }
    auto* out = static_cast<unsigned char*>(bytes);
    for (std::size_t i = 0; i < size; ++i)
      out[i] = static_cast<unsigned char>(device_());
  }

 private:
  bool drawn_ = false;
  std::random_device device_;
};

// The target and the change list in memory; the new target goes to a sink
// that counts its bytes.
class MemoryTarget : public files::UpdateFile {
 public:
  MemoryTarget(std::string_view text, std::uint64_t& written)
      : text_(text), written_(written) {}
  files::FileBytes ReadAll() override {
    files::FileBytes bytes(text_.size());
    std::memcpy(bytes.data(), text_.data(), text_.size());
    return bytes;
  }
  files::BackupOutcome Replace(const files::Content& content,
                               const std::string& backup_path) override {
    CountingSink sink;
    content.WriteTo(sink);
    written_ = sink.Finish();
    return {backup_path, {}};
  }
  files::BackupOutcome ReplaceKeepingNumbered(
      const files::Content& content, const std::string& backup_path) override {
    return Replace(content, backup_path);
  }

 private:
  std::string_view text_;
  std::uint64_t& written_;
};

class MemoryFiles : public files::FileSystem {
 public:
  MemoryFiles(const PassCase& c, std::uint64_t& written)
      : case_(c), written_(written) {}
  std::string ReadFile(const std::string&) override { return case_.changes; }
  std::unique_ptr<files::UpdateFile> OpenForUpdate(
      const std::string&) override {
    return std::make_unique<MemoryTarget>(case_.target, written_);
  }
  std::optional<files::FoundBackup> ReadNewestBackup(
      const std::string&, const files::BackupRanking&) override {
    return std::nullopt;
  }

 private:
  const PassCase& case_;
  std::uint64_t& written_;
};

struct Times {
  double processor;
  double wall;
};

// A field of /proc/self/status in KiB.
double StatusKib(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(field + ":", 0) == 0)
      return std::strtod(line.c_str() + field.size() + 1, nullptr);
  return 0;
}

Times RunOnce(const PassCase& c) {
  std::uint64_t written = 0;
  MemoryFiles files(c, written);
  KnownFirstKey random;
  NullLog log;
  platform::FixedClock clock({2027, 1, 3});
  engine::RunSettings settings{"/bench/my.ini", "/bench/werte.ini", false,
                               false};
  auto wall = std::chrono::steady_clock::now();
  std::clock_t start = std::clock();
  engine::RunOutcome outcome =
      engine::RunChanges(settings, log, files, clock, random);
  double processor = static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
  std::chrono::duration<double> took = std::chrono::steady_clock::now() - wall;
  if (!outcome.completed || written < c.target.size()) std::abort();
  return {processor, took.count()};
}

// How much resident memory one run takes at its peak, beyond what the
// process holds before it: in a child that first gives the free memory of
// its heap back to the system, so that the run does not count as its own
// the pages that building the cases left free.
double PeakMib(const PassCase& c) {
  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) std::abort();
  pid_t child = fork();
  if (child < 0) std::abort();
  if (child == 0) {
    malloc_trim(0);
    // "5" resets the peak of the resident set (VmHWM) to what it is now.
    std::ofstream("/proc/self/clear_refs") << "5";
    const double before = StatusKib("VmRSS");
    RunOnce(c);
    double mib = (StatusKib("VmHWM") - before) / 1024;
    if (write(pipe_ends[1], &mib, sizeof mib) != sizeof mib) _exit(1);
    _exit(0);
  }
  close(pipe_ends[1]);
  double mib = 0;
  if (read(pipe_ends[0], &mib, sizeof mib) != sizeof mib) std::abort();
  close(pipe_ends[0]);
  int status;
  waitpid(child, &status, 0);
  return mib;
}

}  // namespace

PassResult TimeOnePass(const std::vector<size_t>& sizes, int repeat,
                       const std::string& write_dir) {
  std::printf(
      "| lines | case | way | plan's table (slots a text) | slots a "
      "look-up reads | median processor time | x random | x random, "
      "same way | median wall time | x random | peak memory | new "
      "hash keys |\n");
  std::printf("|---:|---|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n");
  PassResult result;
  for (size_t lines : sizes) {
    const Shape shape = MakeShape(lines);
    const size_t first_slots = PlanModel::FirstSlots(shape.section.size());
    Random random(lines + 1);
    auto plain = [&](bool header) {
      return header ? RandomHeader(random) : RandomKey(random);
    };
    auto plain_other = [&](const PlanModel&) { return RandomKey(random); };
    std::vector<PassCase> cases;
    cases.push_back(BuildPass("random", shape, plain, plain_other, random));
    cases.push_back(BuildPass("random, general way", shape, plain, plain_other,
                              random, Ending::kGeneralWay));
    for (int tries : {16, 256}) {
      // The slots from which a look-up reads the most, the top 1/tries.
      std::vector<int> reads_from;
      std::uint64_t mask = 0;
      auto aimed = [&](const PlanModel& model) {
        if (reads_from.empty()) {
          mask = model.slots() - 1;
          std::vector<size_t> count(engine::OnePassPlan::kMaxProbes + 1, 0);
          for (std::uint64_t i = 0; i < model.slots(); ++i) {
            reads_from.push_back(model.Reads(i));
            ++count[static_cast<size_t>(reads_from.back())];
          }
          // The fewest reads that the top 1/tries of the slots reach.
          size_t at_least = 0;
          int least = engine::OnePassPlan::kMaxProbes;
          for (; least > 1; --least) {
            at_least += count[static_cast<size_t>(least)];
            if (at_least * static_cast<size_t>(tries) >= model.slots()) break;
          }
          for (int& r : reads_from) r = r >= least ? 1 : 0;
        }
        for (;;) {
          std::string key = RandomKey(random);
          if (reads_from[engine::SipHash(kKnownKey, key) & mask]) return key;
        }
      };
      cases.push_back(BuildPass("target, 1/" + std::to_string(tries), shape,
                                plain, aimed, random));
    }
    for (int part : {4, 64}) {
      const std::uint64_t window = first_slots / static_cast<size_t>(part);
      auto packed = [&](bool header) {
        for (;;) {
          std::string text = plain(header);
          if ((engine::SipHash(kKnownKey, text) & (first_slots - 1)) < window)
            return text;
        }
      };
      cases.push_back(BuildPass("list, 1/" + std::to_string(part), shape,
                                packed, plain_other, random));
    }
    cases.push_back(BuildPass("list, late", shape, plain, plain_other, random,
                              Ending::kLateCollisions));
    if (!write_dir.empty())
      for (const PassCase& c : cases)
        WriteCase(write_dir, "pass " + c.name, lines, c.target, c.changes);
    std::vector<std::vector<double>> processor(cases.size());
    std::vector<std::vector<double>> wall(cases.size());
    std::vector<double> peak;
    for (const PassCase& c : cases) peak.push_back(PeakMib(c));
    // The first case of a repetition turns, so that none always follows
    // the same one: what a run pays for fresh pages depends on what ran
    // just before it (docs/PERFORMANCE.md).
    for (int r = 0; r < repeat; ++r) {
      for (size_t j = 0; j < cases.size(); ++j) {
        size_t i = (j + static_cast<size_t>(r)) % cases.size();
        Times times = RunOnce(cases[i]);
        processor[i].push_back(times.processor);
        wall[i].push_back(times.wall);
      }
    }
    const double random_processor = Median(processor[0]);
    const double random_general = Median(processor[1]);
    const double random_wall = Median(wall[0]);
    for (size_t i = 0; i < cases.size(); ++i) {
      const PassCase& c = cases[i];
      double ratio = Median(processor[i]) / random_processor;
      // The general way reads no plan.
      char reads[16] = "-";
      if (c.pass) std::snprintf(reads, sizeof reads, "%.2f", c.reads);
      double same_way =
          Median(processor[i]) / (c.pass ? random_processor : random_general);
      // The first two are the random texts themselves.
      if (i >= 2 && ratio > 1.5) result.beside_random = false;
      if (i >= 2 && same_way > 1.5) result.beside_same_way = false;
      std::printf(
          "| %zu | %s | %s | %zu (%.1f) | %s | %.1f ms | %.2f | %.2f | %.1f "
          "ms | %.2f | %.1f MiB | %d |\n",
          lines, c.name.c_str(), c.pass ? "one pass" : "general way", c.slots,
          static_cast<double>(c.slots) / static_cast<double>(c.texts), reads,
          Median(processor[i]) * 1000, ratio, same_way, Median(wall[i]) * 1000,
          Median(wall[i]) / random_wall, peak[i], c.rekeys);
    }
    std::fflush(stdout);
  }
  return result;
}

}  // namespace bench
