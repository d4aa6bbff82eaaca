// Random source: bytes from the system's random number generator, for keys
// that another user must not be able to guess; SystemRandom hands them on
// as a Random (random.h). Throws Exception when the system gives none.

#ifndef PLATFORM_RANDOM_SOURCE_H_
#define PLATFORM_RANDOM_SOURCE_H_

#include <cstddef>

#include "platform/random.h"

namespace platform {

// Fills `size` bytes at `bytes`, waiting at start-up of the system until its
// generator is seeded.
void FillRandom(void* bytes, std::size_t size);

class SystemRandom : public Random {
 public:
  void Fill(void* bytes, std::size_t size) override { FillRandom(bytes, size); }
};

}  // namespace platform

#endif  // PLATFORM_RANDOM_SOURCE_H_
