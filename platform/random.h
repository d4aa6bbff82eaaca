// Random: bytes that nobody can predict, for keys that another user must
// not be able to guess. SystemRandom (random_source.h) is the real one;
// tests pass a FixedRandom. Fill throws Exception when the system gives no
// random bytes.

#ifndef PLATFORM_RANDOM_H_
#define PLATFORM_RANDOM_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace platform {

class Random {
 public:
  virtual ~Random() = default;
  // Fills `size` bytes at `bytes`.
  virtual void Fill(void* bytes, std::size_t size) = 0;
};

// The bytes of a fixed sequence (SplitMix64 from `seed`), the same in every
// run; each call goes on where the last one ended, so no two draws repeat
// each other. Never fails.
class FixedRandom : public Random {
 public:
  explicit FixedRandom(std::uint64_t seed) : state_(seed) {}
  void Fill(void* bytes, std::size_t size) override {
    unsigned char* next = static_cast<unsigned char*>(bytes);
    for (std::size_t done = 0; done < size; done += 8) {
      std::uint64_t word = state_ += 0x9E3779B97F4A7C15u;
      word = (word ^ (word >> 30)) * 0xBF58476D1CE4E5B9u;
      word = (word ^ (word >> 27)) * 0x94D049BB133111EBu;
      word ^= word >> 31;
      std::memcpy(next + done, &word, std::min<std::size_t>(8, size - done));
    }
  }

 private:
  std::uint64_t state_;
};

}  // namespace platform

#endif  // PLATFORM_RANDOM_H_
