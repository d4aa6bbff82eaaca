// What the adversarial benchmark's cases share: key parts of one shape (16
// bytes from 0x21 to 0xFF without "#" and "="), the hash key the attacker
// is assumed to know, the keys a run draws after it, and a log and a sink
// that keep nothing.

#ifndef BENCH_ADVERSARIAL_H_
#define BENCH_ADVERSARIAL_H_

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "engine/run_log.h"
#include "engine/sip_hash.h"
#include "files/file_system.h"

namespace bench {

constexpr size_t kKeySize = 16;
// The key the attacker is assumed to know; the benchmark's runs start with
// it.
constexpr engine::HashKey kKnownKey{0x243f6a8885a308d3u, 0x13198a2e03707344u};

// The keys a run draws after the first one, which the attacker does not
// know, as a run's come from the system.
inline engine::HashKey FreshKey() {
  static std::random_device device;
  auto half = [] { return (std::uint64_t{device()} << 32) | device(); };
  return engine::HashKey{half(), half()};
}

// The same numbers with every standard library.
using Random = std::mt19937_64;

inline bool Allowed(unsigned char c) {
  return c > 0x20 && c != '#' && c != '=';
}

inline char RandomByte(Random& random) {
  for (;;) {
    unsigned char c = static_cast<unsigned char>(random() >> 56);
    if (Allowed(c)) return static_cast<char>(c);
  }
}

inline std::string RandomKey(Random& random) {
  std::string key(kKeySize, ' ');
  for (char& c : key) c = RandomByte(random);
  return key;
}

// A section header of the same size: "[", 14 bytes of the alphabet, "]".
inline std::string RandomHeader(Random& random) {
  std::string header = RandomKey(random);
  header.front() = '[';
  header.back() = ']';
  return header;
}

inline double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

class NullLog : public engine::RunLog {
 public:
  void Append(std::string_view) override {}
  void Clear() override {}
};

class CountingSink : public files::ContentSink {
 public:
  CountingSink() { SetBuffer(buffer_, buffer_ + sizeof buffer_); }
  std::uint64_t Finish() {
    count_ += Buffered().size();
    Empty();
    return count_;
  }

 private:
  void Overflow(std::string_view piece) override {
    Finish();
    count_ += piece.size();
  }
  char buffer_[1 << 16];
  std::uint64_t count_ = 0;
};

// Writes a case's target and change list as files for bench/run's kind of
// whole-program timing: DIR/<name>-<keys>/my.ini and werte.ini.
void WriteCase(const std::string& dir, const std::string& name, size_t keys,
               std::string_view target, std::string_view changes);

// The one pass against hostile targets and change lists beside random ones
// (adversarial_one_pass.cpp); prints its table and tells whether every
// hostile case stayed within 1.5 x random texts, and within 1.5 x random
// texts that take the same way (a hostile list may send itself the general
// way, as any list that does not qualify for the pass goes).
struct PassResult {
  bool beside_random = true;
  bool beside_same_way = true;
};
PassResult TimeOnePass(const std::vector<size_t>& sizes, int repeat,
                       const std::string& write_dir);

}  // namespace bench

#endif  // BENCH_ADVERSARIAL_H_
