// TextStore: texts kept in large blocks that never move, so a view of a
// stored text stays valid as long as the store, and storing a line costs no
// allocation of its own.

#ifndef ENGINE_TEXT_STORE_H_
#define ENGINE_TEXT_STORE_H_

#include <memory>
#include <string_view>
#include <vector>

namespace engine {

class TextStore {
 public:
  // A copy of `first` followed by `second`.
  std::string_view Store(std::string_view first, std::string_view second = {});

 private:
  std::vector<std::unique_ptr<char[]>> blocks_;
  char* next_ = nullptr;
  size_t left_ = 0;
  size_t block_size_ = 0;
};

}  // namespace engine

#endif  // ENGINE_TEXT_STORE_H_
