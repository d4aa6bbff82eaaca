#include "platform/large_pages.h"

#include <sys/mman.h>

namespace platform {
namespace {

constexpr std::size_t kLargePage = std::size_t{2} << 20;

std::size_t Rounded(std::size_t bytes) {
  return (bytes + kLargePage - 1) / kLargePage * kLargePage;
}

}  // namespace

void* AllocateLarge(std::size_t bytes) {
  if (bytes < kLargePage) return ::operator new(bytes);
  void* block = mmap(nullptr, Rounded(bytes), PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (block == MAP_FAILED) throw std::bad_alloc();
  // Without large pages (switched off, or none free) the block works all
  // the same with small ones, so the advice's outcome does not matter. The
  // end of the block that fills no whole large page keeps small pages: a
  // large one there would be made resident, and cleared, whole for the few
  // bytes used of it.
  madvise(block, bytes / kLargePage * kLargePage, MADV_HUGEPAGE);
  return block;
}

void FreeLarge(void* block, std::size_t bytes) {
  if (bytes < kLargePage) {
    ::operator delete(block);
    return;
  }
  munmap(block, Rounded(bytes));
}

}  // namespace platform
