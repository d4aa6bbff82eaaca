// Large pages: memory for whole files and their indexes. Blocks of 2 MiB or
// more are taken straight from the operating system and marked for large
// pages where it offers them, so that touching them costs one page fault
// per 2 MiB instead of one per 4 KiB; smaller blocks come from the usual
// heap. LargePageAllocator puts standard containers on such memory. Failure
// to allocate throws std::bad_alloc, as the usual heap does.

#ifndef PLATFORM_LARGE_PAGES_H_
#define PLATFORM_LARGE_PAGES_H_

#include <cstddef>
#include <new>
#include <vector>

namespace platform {

void* AllocateLarge(std::size_t bytes);
// `bytes` as passed to AllocateLarge.
void FreeLarge(void* block, std::size_t bytes);

template <typename T>
struct LargePageAllocator {
  using value_type = T;

  LargePageAllocator() = default;
  template <typename U>
  LargePageAllocator(const LargePageAllocator<U>&) {}

  T* allocate(std::size_t count) {
    if (count > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_alloc();
    return static_cast<T*>(AllocateLarge(count * sizeof(T)));
  }
  void deallocate(T* block, std::size_t count) {
    FreeLarge(block, count * sizeof(T));
  }
  template <typename U>
  bool operator==(const LargePageAllocator<U>&) const {
    return true;
  }
};

template <typename T>
using LargeVector = std::vector<T, LargePageAllocator<T>>;

}  // namespace platform

#endif  // PLATFORM_LARGE_PAGES_H_
