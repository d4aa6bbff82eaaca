// Times the engine's inner operations on generated INI text: cutting lines,
// building the index, looking keys up (indexed and by the plain scan),
// applying change records, inserting at one place, writing the text back.
//   build/bench/engine_bench [--benchmark_filter=...]

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/added_lines.h"
#include "engine/indexed_lines.h"
#include "engine/indexed_set_key.h"
#include "engine/line_breaks.h"
#include "tests/support/reference/key_lookup.h"
#include "tests/support/reference/line_file.h"
#include "tests/support/reference/set_key.h"
#include "engine/run_log.h"
#include "files/file_system.h"

namespace {

constexpr int kKeysPerSection = 19;
// The run chooses its key at random; a fixed one times the same.
constexpr engine::HashKey kHashKey{0x0123456789abcdefu, 0xfedcba9876543210u};
// Keys drawn should the index ever need another one.
engine::HashKey NextKey() {
  static engine::HashKey key = kHashKey;
  ++key.k1;
  return key;
}

class NullLog : public engine::RunLog {
 public:
  void Append(std::string_view) override {}
  void Clear() override {}
};

std::uint64_t Mix(std::uint64_t x) {
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdu;
  x ^= x >> 33;
  return x;
}

// Prefix and number; written out because GCC 12 warns wrongly about
// "text" + std::to_string(...).
std::string Named(const char* prefix, std::uint64_t number) {
  return std::string(prefix).append(std::to_string(number));
}

std::string Section(std::uint64_t s) {
  char name[32];
  std::snprintf(name, sizeof name, "[Section%07llu]",
                static_cast<unsigned long long>(s));
  return name;
}

std::string Key(std::uint64_t k) {
  char name[16];
  std::snprintf(name, sizeof name, "key%02llu", static_cast<unsigned long long>(k));
  return name;
}

// Sections of a header and 19 keys each, CR LF line ends.
std::string Target(std::int64_t lines) {
  std::string text;
  for (std::int64_t i = 0; i < lines; ++i) {
    std::uint64_t in_section = static_cast<std::uint64_t>(i) % (kKeysPerSection + 1);
    if (in_section == 0) {
      text += Section(static_cast<std::uint64_t>(i) / (kKeysPerSection + 1));
    } else {
      text += Key(in_section - 1);
      text += Named("=v", Mix(static_cast<std::uint64_t>(i)) % 1000000);
    }
    text += "\r\n";
  }
  return text;
}

struct Record {
  std::string section, key, value;
};

// 40% change a value, 30% set the same value again (at most), 30% add a key.
std::vector<Record> Records(std::int64_t lines, std::int64_t count) {
  std::uint64_t sections = static_cast<std::uint64_t>(lines) / (kKeysPerSection + 1);
  std::vector<Record> records;
  for (std::int64_t r = 0; r < count; ++r) {
    std::uint64_t h = Mix(static_cast<std::uint64_t>(r) + 77);
    std::string section = Section(h % sections);
    std::uint64_t kind = (h >> 20) % 10;
    std::string key = Key((h >> 30) % kKeysPerSection);
    if (kind < 4) {
      records.push_back({section, key, Named("c", static_cast<std::uint64_t>(r))});
    } else if (kind < 7) {
      records.push_back({section, key, Named("v", (h >> 40) % 1000000)});
    } else {
      records.push_back({section, Named("new", static_cast<std::uint64_t>(r)), "a"});
    }
  }
  return records;
}

void BM_ForEachLine(benchmark::State& state) {
  std::string text = Target(state.range(0));
  for (auto _ : state) {
    std::int64_t count = 0;
    engine::ForEachLine(text, [&count](std::string_view) { ++count; });
    benchmark::DoNotOptimize(count);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_ForEachLine)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_BuildIndex(benchmark::State& state) {
  std::string text = Target(state.range(0));
  for (auto _ : state) {
    engine::IndexedLines lines(text, kHashKey, NextKey);
    benchmark::DoNotOptimize(lines.Count());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BuildIndex)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_FindIndexed(benchmark::State& state) {
  engine::IndexedLines lines(Target(state.range(0)), kHashKey, NextKey);
  std::vector<Record> records = Records(state.range(0), 1000);
  size_t i = 0;
  for (auto _ : state) {
    const Record& record = records[i++ % records.size()];
    engine::IndexedLines::Line anchor = lines.FindKeyLine(record.section);
    benchmark::DoNotOptimize(lines.FindKeyLine(anchor, record.key));
  }
}
BENCHMARK(BM_FindIndexed)->Arg(100000)->Arg(1000000);

// The plain scan, for comparison: its cost grows with the distance from
// the start to the anchor.
void BM_FindScan(benchmark::State& state) {
  engine::reference::WorkingLines lines =
      engine::reference::SplitLines(Target(state.range(0)));
  std::vector<Record> records = Records(state.range(0), 1000);
  size_t i = 0;
  for (auto _ : state) {
    const Record& record = records[i++ % records.size()];
    engine::reference::LineIndex anchor =
        engine::reference::FindKeyLine(lines, 0, record.section);
    benchmark::DoNotOptimize(
        engine::reference::FindKeyLine(lines, anchor, record.key));
  }
}
BENCHMARK(BM_FindScan)->Arg(10000)->Arg(100000);

void BM_ApplyRecords(benchmark::State& state) {
  std::string text = Target(state.range(0));
  std::vector<Record> records = Records(state.range(0), state.range(1));
  NullLog log;
  for (auto _ : state) {
    state.PauseTiming();
    auto lines = std::make_unique<engine::IndexedLines>(text, kHashKey, NextKey);
    lines->Reserve(records.size());
    state.ResumeTiming();
    for (const Record& record : records)
      engine::SetKeyValue(*lines, log, record.section, record.key, record.value);
    benchmark::DoNotOptimize(lines->Count());
    state.PauseTiming();
    lines.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * state.range(1));
}
BENCHMARK(BM_ApplyRecords)
    ->Args({100000, 10000})
    ->Args({1000000, 100000})
    ->Unit(benchmark::kMillisecond);

// A sink that keeps only the number of bytes, through a buffer of the size
// the program writes through.
class CountingSink : public files::ContentSink {
 public:
  CountingSink() : buffer_(new char[kSize]) {
    SetBuffer(buffer_.get(), buffer_.get() + kSize);
  }
  std::uint64_t Finish() {
    count_ += Buffered().size();
    Empty();
    return count_;
  }

 private:
  static constexpr size_t kSize = size_t{2} << 20;
  void Overflow(std::string_view piece) override {
    Finish();
    if (piece.size() >= kSize / 2) {
      count_ += piece.size();
    } else {
      Append(piece);
    }
  }
  std::unique_ptr<char[]> buffer_;
  std::uint64_t count_ = 0;
};

void BM_Write(benchmark::State& state) {
  std::string text = Target(state.range(0));
  std::vector<Record> records = Records(state.range(0), state.range(0) / 10);
  engine::IndexedLines lines(text, kHashKey, NextKey);
  NullLog log;
  for (const Record& record : records)
    engine::SetKeyValue(lines, log, record.section, record.key, record.value);
  for (auto _ : state) {
    CountingSink sink;
    lines.WriteTo(sink);
    benchmark::DoNotOptimize(sink.Finish());
  }
  state.SetBytesProcessed(state.iterations() *
                          static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_Write)->Arg(1000000)->Unit(benchmark::kMillisecond);

// Records that pile up under one section of a file of 1,000 sections: N
// add a key under its header, then N change its key05 again and again. A
// search that read every line added after a line would make this
// quadratic in N; it must grow as N.
void BM_OneSectionPiles(benchmark::State& state) {
  const std::int64_t n = state.range(0);
  std::string text = Target(1000 * (kKeysPerSection + 1));
  const std::string section = Section(500);
  std::vector<Record> records;
  for (std::uint64_t i = 0; i < static_cast<std::uint64_t>(n); ++i)
    records.push_back({section, Named("added", i), "1"});
  for (std::uint64_t i = 0; i < static_cast<std::uint64_t>(n); ++i)
    records.push_back({section, Key(5), Named("c", i)});
  NullLog log;
  for (auto _ : state) {
    state.PauseTiming();
    auto lines =
        std::make_unique<engine::IndexedLines>(text, kHashKey, NextKey);
    lines->Reserve(records.size());
    state.ResumeTiming();
    for (const Record& r : records)
      engine::SetKeyValue(*lines, log, r.section, r.key, r.value);
    benchmark::DoNotOptimize(lines->Count());
    state.PauseTiming();
    lines.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * 2 * n);
  state.SetComplexityN(n);
}
BENCHMARK(BM_OneSectionPiles)
    ->Arg(10000)
    ->Arg(20000)
    ->Arg(40000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

// Every line goes directly after the same one: the labels run out of room
// again and again and are renumbered.
void BM_AddAtOnePlace(benchmark::State& state) {
  for (auto _ : state) {
    engine::AddedLines added(kHashKey);
    for (std::int64_t i = 0; i < state.range(0); ++i) added.AddFirst(0, "x=1");
    benchmark::DoNotOptimize(added.IdLimit());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_AddAtOnePlace)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
