// The key index against the inputs that would hurt it most, beside random
// key parts of the same shape (16 bytes from 0x21 to 0xFF without "#" and
// "="), at 40,000, 160,000 and 1,000,000 keys:
//
//   std::hash  key parts that all have the same std::hash<std::string_view>
//              (libstdc++'s MurmurHash64A with its fixed seed, which can be
//              inverted eight bytes at a time), which the index hashed with
//              before it used a keyed hash;
//   probe run  key parts whose SipHash under a key the attacker knows falls
//              in the first 1/64 of the index's table, so that their probe
//              runs pile up: the worst a run could meet if its random key
//              ever leaked. The index starts with that key, as a run whose
//              first key leaked would; the keys it draws when its key parts
//              collide come from std::random_device, which the attacker
//              does not know, as a run's come from the system.
//
// Each case is a whole run in memory: the target "[S]" and one line
// "key=1" per key part, a change list of one record per 10 keys (half of
// them change an existing key, half add a new one of the same kind under
// "[S]"), applied with the run's SetKeyValue and written to a sink that
// counts the bytes. Median processor time of --repeat runs, cases
// alternating.
//
// A second table times the one pass, the way a run takes for these lists,
// against hostile targets and change lists (adversarial_one_pass.cpp).
//
//   build/bench/adversarial_bench [--repeat 5] [--sizes 40000,160000,1000000]
//                                 [--write DIR]
// --write also writes each target and change list as files for bench/run's
// kind of whole-program timing (DIR/<case>-<keys>/my.ini and werte.ini).

#include <algorithm>
#include <ctime>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "bench/adversarial.h"
#include "engine/indexed_lines.h"
#include "engine/indexed_set_key.h"
#include "engine/key_index.h"
#include "engine/sip_hash.h"

namespace bench {

void WriteCase(const std::string& dir, const std::string& name, size_t keys,
               std::string_view target, std::string_view changes) {
  std::string base = name;
  for (char& c : base)
    if (c == ' ' || c == ',' || c == '/') c = '_';
  std::string folder = dir + "/" + base + "-" + std::to_string(keys);
  std::string command = "mkdir -p '" + folder + "'";
  if (std::system(command.c_str()) != 0) std::exit(1);
  std::ofstream(folder + "/my.ini", std::ios::binary) << target;
  std::ofstream(folder + "/werte.ini", std::ios::binary) << changes;
}

}  // namespace bench

namespace {

using bench::CountingSink;
using bench::FreshKey;
using bench::kKeySize;
using bench::kKnownKey;
using bench::NullLog;
using bench::Random;
using bench::RandomByte;
using bench::RandomKey;
using bench::Allowed;

// libstdc++'s _Hash_bytes for 64-bit size_t, for a text of 16 bytes: two
// blocks, each mixed as shift_mix(block * m) * m and folded in as
// (h ^ mixed) * m. Every step is invertible: m is odd, and shift_mix(v) =
// v ^ (v >> 47) is its own inverse. So for any first block the second block
// that leads to a chosen state can be solved for.
constexpr std::uint64_t kMul = 0xc6a4a7935bd1e995u;
constexpr std::uint64_t kSeed = 0xc70f6907u;

std::uint64_t Inverse(std::uint64_t odd) {
  std::uint64_t x = odd;  // Newton's iteration, 6 bits more each time
  for (int i = 0; i < 6; ++i) x *= 2 - odd * x;
  return x;
}

std::uint64_t ShiftMix(std::uint64_t v) { return v ^ (v >> 47); }

std::uint64_t Load(const char* bytes) {
  std::uint64_t word;
  std::memcpy(&word, bytes, 8);
  return word;
}

std::uint64_t Block(std::uint64_t word) { return ShiftMix(word * kMul) * kMul; }

class MurmurCollider {
 public:
  MurmurCollider() : inverse_(Inverse(kMul)) {
    std::uint64_t start = kSeed ^ (kKeySize * kMul);
    target_ = (start ^ Block(0x4141414141414141u)) * kMul;
    target_ = (target_ ^ Block(0x4242424242424242u)) * kMul;
  }

  // A key part whose 16 bytes all lie in the alphabet and whose hash is
  // that of "AAAAAAAABBBBBBBB".
  std::string Next(Random& random) {
    for (;;) {
      std::string key(kKeySize, ' ');
      for (size_t i = 0; i < 8; ++i) key[i] = RandomByte(random);
      std::uint64_t state =
          ((kSeed ^ (kKeySize * kMul)) ^ Block(Load(key.data()))) * kMul;
      std::uint64_t mixed = (target_ * inverse_) ^ state;
      std::uint64_t second = ShiftMix(mixed * inverse_) * inverse_;
      std::memcpy(key.data() + 8, &second, 8);
      if (std::all_of(key.begin() + 8, key.end(),
                      [](char c) { return Allowed(static_cast<unsigned char>(c)); }))
        return key;
    }
  }

 private:
  std::uint64_t inverse_;
  std::uint64_t target_;
};

// The table size the index ends with for `keys` distinct key parts: it
// starts at 16 slots and doubles whenever it would be more than half full.
std::uint64_t FinalSlots(std::uint64_t keys) {
  std::uint64_t slots = 16;
  while (keys * 2 > slots) slots *= 2;
  return slots;
}

struct Case {
  std::string name;
  std::string target;
  std::vector<std::string> records;  // section, key, value
  size_t ordered = 0;
  int rekeys = 0;
};

Case Build(const std::string& name, size_t keys,
           const std::function<std::string()>& next_key) {
  Case c{name, "[S]\r\n", {}, 0};
  std::vector<std::string> existing;
  existing.reserve(keys);
  c.target.reserve(keys * (kKeySize + 4));
  for (size_t i = 0; i < keys; ++i) {
    existing.push_back(next_key());
    c.target += existing.back() + "=1\r\n";
  }
  Random pick(keys);
  for (size_t r = 0; r < keys / 10; ++r) {
    std::string key = r % 2 ? next_key() : existing[pick() % keys];
    c.records.push_back("[S]\t" + key + "\t" + std::to_string(r + 2));
  }
  engine::KeyIndex index(c.target, kKnownKey, FreshKey);
  c.ordered = index.ordered_count();
  c.rekeys = index.rekey_count();
  return c;
}

// Processor time, which the other programs on a shared machine disturb
// less than wall time.
double RunOnce(const Case& c) {
  std::clock_t start = std::clock();
  engine::IndexedLines lines(c.target, kKnownKey, FreshKey);
  lines.Reserve(c.records.size());
  NullLog log;
  for (const std::string& record : c.records) {
    size_t first = record.find('\t');
    size_t second = record.find('\t', first + 1);
    std::string_view view(record);
    engine::SetKeyValue(lines, log, view.substr(0, first),
                        view.substr(first + 1, second - first - 1),
                        view.substr(second + 1));
  }
  CountingSink sink;
  lines.WriteTo(sink);
  if (sink.Finish() < c.target.size()) std::abort();
  return static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
}

void Write(const std::string& dir, const Case& c, size_t keys) {
  std::string changes;
  for (const std::string& record : c.records) changes += record + "\r\n";
  bench::WriteCase(dir, c.name, keys, c.target, changes);
}

}  // namespace

int main(int argc, char** argv) {
  int repeat = 5;
  std::vector<size_t> sizes = {40000, 160000, 1000000};
  std::string write_dir;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string option = argv[i];
    if (option == "--repeat") {
      repeat = std::atoi(argv[i + 1]);
    } else if (option == "--sizes") {
      sizes.clear();
      for (char* part = std::strtok(argv[i + 1], ","); part;
           part = std::strtok(nullptr, ","))
        sizes.push_back(std::strtoull(part, nullptr, 10));
    } else if (option == "--write") {
      write_dir = argv[i + 1];
    } else {
      std::fprintf(stderr, "unknown option %s\n", argv[i]);
      return 2;
    }
  }

  std::printf("| keys | case | median | x random | key parts in the ordered map "
              "| new hash keys |\n");
  std::printf("|---:|---|---:|---:|---:|---:|\n");
  bool met = true;
  for (size_t keys : sizes) {
    Random random(keys);
    MurmurCollider collider;
    std::uint64_t mask = FinalSlots(keys + keys / 20 + 1) - 1;
    std::uint64_t window = (mask + 1) / 64;
    std::vector<Case> cases;
    cases.push_back(Build("random", keys, [&] { return RandomKey(random); }));
    cases.push_back(Build("std::hash", keys, [&] {
      std::string key = collider.Next(random);
      static const size_t kTarget =
          std::hash<std::string_view>{}("AAAAAAAABBBBBBBB");
      if (std::hash<std::string_view>{}(key) != kTarget) std::abort();
      return key;
    }));
    cases.push_back(Build("probe run", keys, [&] {
      for (;;) {
        std::string key = RandomKey(random);
        if ((engine::SipHash(kKnownKey, key) & mask) < window) return key;
      }
    }));
    if (!write_dir.empty())
      for (const Case& c : cases) Write(write_dir, c, keys);
    std::vector<std::vector<double>> times(cases.size());
    for (int r = 0; r < repeat; ++r)
      for (size_t i = 0; i < cases.size(); ++i)
        times[i].push_back(RunOnce(cases[i]));
    std::vector<double> medians;
    for (auto& t : times) {
      std::sort(t.begin(), t.end());
      medians.push_back(t[t.size() / 2]);
    }
    for (size_t i = 0; i < cases.size(); ++i) {
      double ratio = medians[i] / medians[0];
      if (ratio > 1.5) met = false;
      std::printf("| %zu | %s | %.1f ms | %.2f | %zu | %d |\n", keys,
                  cases[i].name.c_str(), medians[i] * 1000, ratio,
                  cases[i].ordered, cases[i].rekeys);
    }
    std::fflush(stdout);
  }
  std::printf("\nColliding key parts within 1.5 x random ones at every size: %s\n\n",
              met ? "met" : "NOT met");
  bench::PassResult pass = bench::TimeOnePass(sizes, repeat, write_dir);
  std::printf("\nHostile targets and change lists within 1.5 x random ones "
              "at every size (processor time): %s\n"
              "Within 1.5 x random ones that take the same way: %s\n",
              pass.beside_random ? "met" : "NOT met",
              pass.beside_same_way ? "met" : "NOT met");
  return 0;
}
