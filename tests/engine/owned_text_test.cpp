#include "engine/owned_text.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace engine {
namespace {

// An owner that only moves and gives its bytes through view(), as the file
// layer's buffer does.
class Buffer {
 public:
  explicit Buffer(std::string_view text)
      : bytes_(new char[text.size()]), size_(text.size()) {
    text.copy(bytes_.get(), size_);
  }
  std::string_view view() const {
    return std::string_view(bytes_.get(), size_);
  }

 private:
  std::unique_ptr<char[]> bytes_;
  size_t size_;
};

// A short std::string keeps its bytes inside itself, a long one does not;
// either way the view stays valid however often the text is moved.
TEST(OwnedText, KeepsItsBytesWhereTheyAreWhenMoved) {
  const std::string kTexts[] = {"", "ab\r\n", std::string(100, 'x')};
  for (const std::string& text : kTexts) {
    OwnedText owned(std::string{text});
    const char* data = owned.view().data();
    OwnedText moved(std::move(owned));
    OwnedText again;
    again = std::move(moved);
    EXPECT_EQ(data, again.view().data()) << text;
    EXPECT_EQ(text, again.view()) << text;
    EXPECT_EQ("", owned.view()) << text;
    EXPECT_EQ("", moved.view()) << text;
  }
  OwnedText buffer(Buffer("[Net]\r\n"));
  const char* data = buffer.view().data();
  OwnedText moved(std::move(buffer));
  EXPECT_EQ(data, moved.view().data());
  EXPECT_EQ("[Net]\r\n", moved.view());
}

TEST(OwnedText, DropsFrontBytesWithoutMovingTheRest) {
  OwnedText text(std::string("\xEF\xBB\xBF[A]\r\nx=1"));
  const char* data = text.view().data();
  text.DropFront(3);
  EXPECT_EQ("[A]\r\nx=1", text.view());
  EXPECT_EQ(data + 3, text.view().data());
  text.DropFront(100);
  EXPECT_EQ("", text.view());
}

}  // namespace
}  // namespace engine
