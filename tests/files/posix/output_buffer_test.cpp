#include "files/posix/output_buffer.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <new>
#include <string>
#include <vector>

#include "files/posix/posix_file_system.h"
#include "tests/support/same_bytes.h"
#include "tests/support/temp_dir.h"

namespace files {
namespace {

using testing_support::ReadBytes;
using testing_support::SameBytes;
using testing_support::TempDir;
using testing_support::WriteBytes;

// The given pieces, each of its own byte, so a piece out of place or a byte
// lost shows in the file.
class Pieces : public Content {
 public:
  explicit Pieces(std::vector<size_t> sizes) {
    // The letters repeat after 26 pieces, but neighbours always differ, so two swapped pieces of
    // unequal letters change the result.
    for (size_t i = 0; i < sizes.size(); ++i)
      pieces_.push_back(std::string(sizes[i], static_cast<char>('a' + i % 26)));
  }
  void WriteTo(ContentSink& sink) const override {
    for (const std::string& piece : pieces_) sink.Append(piece);
  }
  std::string Whole() const {
    std::string whole;
    for (const std::string& piece : pieces_) whole += piece;
    return whole;
  }

 private:
  std::vector<std::string> pieces_;
};

TEST(OutputBuffer, WritesEveryPieceInOrder) {
  constexpr size_t kMiB = size_t{1} << 20;
  struct Case {
    const char* label;
    std::vector<size_t> sizes;
  };
  // The sizes are laid around a buffer of 2 MiB. The small pieces come to 90000 * 50 = 4,500,000
  // bytes, more than two buffers of 2,097,152. The nearly full cases leave one byte free and then
  // add exactly half a buffer, or one byte less.
  const Case kCases[] = {
      {"nothing", {}},
      {"empty pieces", {0, 0, 3, 0}},
      {"small pieces past the buffer twice", std::vector<size_t>(90000, 50)},
      {"pieces that fill the buffer exactly", {kMiB, kMiB, kMiB, 1}},
      {"a large piece after small ones", {10, 5 * kMiB, 7}},
      {"half the buffer when it is nearly full", {2 * kMiB - 1, kMiB, 2}},
      {"just under half the buffer when it is nearly full",
       {2 * kMiB - 1, kMiB - 1, 2 * kMiB}},
  };
  TempDir dir;
  for (const Case& c : kCases) {
    Pieces content(c.sizes);
    std::string path = dir / "out";
    // O_TRUNC empties the file that the case before left under the same name.
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    Failure failure;
    EXPECT_TRUE(WriteContent(fd, content, &failure)) << c.label;
    close(fd);
    EXPECT_TRUE(SameBytes(content.Whole(), ReadBytes(path))) << c.label;
  }
}

TEST(OutputBuffer, ReportsAFailedWrite) {
  TempDir dir;
  WriteBytes(dir / "read-only", "kept");
  // A descriptor opened for reading only makes every write fail with EBADF, even when the tests
  // run as root.
  int fd = open((dir / "read-only").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  struct Case {
    const char* label;
    std::vector<size_t> sizes;
  };
  // The first case fails while pieces are still coming in. In the second the single byte is only
  // buffered, so the error first shows when the rest is written at the end and must be reported
  // from there.
  const Case kCases[] = {
      {"a piece larger than the buffer", {3 << 20, 1}},
      {"a piece that waits in the buffer until the end", {1}},
  };
  for (const Case& c : kCases) {
    Failure failure;
    EXPECT_FALSE(WriteContent(fd, Pieces(c.sizes), &failure)) << c.label;
    EXPECT_EQ(EBADF, failure.error) << c.label;
    EXPECT_EQ("Bad file descriptor", failure.Reason()) << c.label;
  }
  close(fd);
  EXPECT_EQ("kept", ReadBytes(dir / "read-only"));
}

// Content that runs out of memory half-way: the file keeps its old bytes
// and no temporary file is left.
TEST(OutputBuffer, ContentThatFailsLeavesTheOldFile) {
  class Failing : public Content {
   public:
    void WriteTo(ContentSink& sink) const override {
      sink.Append(std::string(3 << 20, 'x'));
      throw std::bad_alloc();
    }
  };
  TempDir dir;
  WriteBytes(dir / "my.ini", "old");
  PosixFileSystem file_system;
  std::unique_ptr<UpdateFile> update =
      file_system.OpenForUpdate(dir / "my.ini");
  EXPECT_THROW(update->Replace(Failing(), dir / "my_backup.ini"),
               std::bad_alloc);
  update.reset();
  EXPECT_EQ("old", ReadBytes(dir / "my.ini"));
  EXPECT_EQ(std::vector<std::string>{"my.ini"}, dir.Names());
}

}  // namespace
}  // namespace files
