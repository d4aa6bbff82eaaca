// SipHash-2-4 (Aumasson and Bernstein): a keyed hash made for hash tables
// that an adversary fills. Whoever does not know the 128-bit key cannot
// choose texts that collide more often than random ones do. Cannot fail.

#ifndef ENGINE_SIP_HASH_H_
#define ENGINE_SIP_HASH_H_

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace engine {

// The two 64-bit halves of the key, each read little-endian from the 16 key
// bytes of the published description.
struct HashKey {
  std::uint64_t k0 = 0;
  std::uint64_t k1 = 0;
};

// Where a run draws the keys it hashes under: each call gives a fresh key
// that nothing about the earlier ones predicts (the system's random source
// in a real run; a fixed sequence in tests), or nothing when none can be
// had. The run's first key must be had.
using HashKeySource = std::function<std::optional<HashKey>()>;

std::uint64_t SipHash(const HashKey& key, std::string_view bytes);
// The hash of the eight bytes of `value`, little-endian.
std::uint64_t SipHash(const HashKey& key, std::uint64_t value);

// A hasher for the standard unordered containers: numbers that another user
// can choose (offsets of lines in a file they wrote) go through the run's
// key instead of std::hash, which hands them on unchanged.
struct KeyedHash {
  HashKey key;
  std::size_t operator()(std::uint64_t value) const {
    return static_cast<std::size_t>(SipHash(key, value));
  }
};

}  // namespace engine

#endif  // ENGINE_SIP_HASH_H_
