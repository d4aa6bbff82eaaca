/*
 * Computes a 64-bit keyed hash of a byte string or of one 64-bit number. Both overloads seed a
 * State from the key, Absorb the data a word at a time, close with a word carrying the length, and
 * call Finish once, last, because it alters the state.
 */
#include "engine/sip_hash.h"

#include <bit>
#include <cstring>

namespace engine {
namespace {

// Needs eight readable bytes at any alignment; the swap gives big-endian machines the same hash.
std::uint64_t LittleEndian(const char* bytes) {
  std::uint64_t word;
  std::memcpy(&word, bytes, 8);
  if constexpr (std::endian::native == std::endian::big)
    word = __builtin_bswap64(word);
  return word;
}

class State {
 public:
  explicit State(const HashKey& key)
      : v0_(key.k0 ^ 0x736f6d6570736575u),
        v1_(key.k1 ^ 0x646f72616e646f6du),
        v2_(key.k0 ^ 0x6c7967656e657261u),
        v3_(key.k1 ^ 0x7465646279746573u) {}

  // Two compression rounds per word of eight bytes.
  void Absorb(std::uint64_t word) {
    v3_ ^= word;
    Round();
    Round();
    v0_ ^= word;
  }

  // Four finalization rounds.
  std::uint64_t Finish() {
    v2_ ^= 0xff;
    Round();
    Round();
    Round();
    Round();
    return v0_ ^ v1_ ^ v2_ ^ v3_;
  }

 private:
  void Round() {
    v0_ += v1_;
    v1_ = std::rotl(v1_, 13);
    v1_ ^= v0_;
    v0_ = std::rotl(v0_, 32);
    v2_ += v3_;
    v3_ = std::rotl(v3_, 16);
    v3_ ^= v2_;
    v0_ += v3_;
    v3_ = std::rotl(v3_, 21);
    v3_ ^= v0_;
    v2_ += v1_;
    v1_ = std::rotl(v1_, 17);
    v1_ ^= v2_;
    v2_ = std::rotl(v2_, 32);
  }

  std::uint64_t v0_, v1_, v2_, v3_;
};

}  // namespace

std::uint64_t SipHash(const HashKey& key, std::string_view bytes) {
  State state(key);
  const char* data = bytes.data();
  size_t size = bytes.size();
  size_t whole = size & ~size_t{7};
  for (size_t at = 0; at < whole; at += 8) state.Absorb(LittleEndian(data + at));
  // The last word: the bytes left over, and the length's low byte on top.
  std::uint64_t last = static_cast<std::uint64_t>(size) << 56;
  // With 11 bytes, whole is 8 and the three left over fill bits 0 to 23, below 11 << 56. The
  // unsigned cast keeps a byte of 0x80 or more from spreading ones into the length.
  for (size_t i = 0; i < size - whole; ++i)
    last |= std::uint64_t{static_cast<unsigned char>(data[whole + i])} << (8 * i);
  state.Absorb(last);
  return state.Finish();
}

std::uint64_t SipHash(const HashKey& key, std::uint64_t value) {
  State state(key);
  state.Absorb(value);
  // Matches the text overload for eight bytes: nothing left over, length 8 on top.
  state.Absorb(std::uint64_t{8} << 56);
  return state.Finish();
}

}  // namespace engine
