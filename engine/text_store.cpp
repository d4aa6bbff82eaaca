#include "engine/text_store.h"

#include <algorithm>

namespace engine {

std::string_view TextStore::Store(std::string_view first,
                                  std::string_view second) {
  // Blocks grow with the store, from small ones for a few lines to large
  // ones for many.
  constexpr size_t kFirstBlock = 4 * 1024;
  constexpr size_t kLargestBlock = 1024 * 1024;
  size_t size = first.size() + second.size();
  if (size > left_) {
    block_size_ = block_size_ == 0 ? kFirstBlock
                                   : std::min(2 * block_size_, kLargestBlock);
    size_t block = std::max(size, block_size_);
    // Not value-initialized: a page of the block is touched only when a
    // text is stored in it.
    blocks_.push_back(std::unique_ptr<char[]>(new char[block]));
    next_ = blocks_.back().get();
    left_ = block;
  }
  char* stored = next_;
  std::copy(first.begin(), first.end(), stored);
  std::copy(second.begin(), second.end(), stored + first.size());
  next_ += size;
  left_ -= size;
  return std::string_view(stored, size);
}

}  // namespace engine
