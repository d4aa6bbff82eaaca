// Support for the fuzz targets: a failed property aborts with its reason (the
// fuzzer then keeps the input), and the trimming rule written out, to state
// properties of a change line with. What a run should do is the reference
// engine's (tests/support/reference).

#ifndef TESTS_FUZZ_FUZZ_SUPPORT_H_
#define TESTS_FUZZ_FUZZ_SUPPORT_H_

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace fuzz {

inline void Require(bool holds, const char* property) {
  if (holds) return;
  std::fprintf(stderr, "property broken: %s\n", property);
  std::abort();
}

// The bytes 0x00 to 0x20, which trimming removes from both ends.
inline bool IsTrimmedByte(char c) {
  return static_cast<unsigned char>(c) <= 0x20;
}

inline std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && IsTrimmedByte(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsTrimmedByte(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace fuzz

#endif  // TESTS_FUZZ_FUZZ_SUPPORT_H_
