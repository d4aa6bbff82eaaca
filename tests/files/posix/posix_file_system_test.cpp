#include "files/posix/posix_file_system.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <thread>
#include <string>
#include <utility>
#include <vector>

#include "files/backup_names.h"
#include "platform/exception.h"
#include "tests/support/same_bytes.h"
#include "tests/support/temp_dir.h"
#include "tests/support/whole_content.h"

namespace files {
namespace {

using testing_support::ReadBytes;
using testing_support::SameBytes;
using testing_support::TempDir;
using testing_support::WholeContent;
using testing_support::WriteBytes;

// What the platform::Exception `call` throws says: its message, then the path
// and reason that go to standard error, or "no error".
std::string ErrorOf(const std::function<void()>& call) {
  // Success gives a string too, so cases that should open and cases that should fail can share one
  // comparison. An exception of another type passes through and fails the test.
  try {
    call();
  } catch (const platform::Exception& e) {
    return std::string(e.what()) + " (" + e.path() + ": " + e.reason() + ")";
  }
  return "no error";
}

// The failures as ErrorOf shows them, written out.
std::string OpenError(const std::string& path, const std::string& reason) {
  // The message is in Latin-1, where the umlaut is the single byte F6, while the reasons below are
  // in UTF-8. The literal is split because the next letter is also a hex digit.
  return "Datei " + path + " kann nicht ge\xF6" "ffnet werden (" + path +
         ": " + reason + ")";
}
std::string CreateError(const std::string& path, const std::string& reason) {
  return "Datei " + path + " kann nicht erstellt werden (" + path + ": " +
         reason + ")";
}

// The reasons, as the system (in the C locale) and the program give them.
const std::string kNoSuchFile = "No such file or directory";
const std::string kNotRegular = "keine gew\xC3\xB6hnliche Datei";
const std::string kLockHeld =
    "ein anderes Programm hielt die Datei l\xC3\xA4nger als die Wartezeit "
    "gesperrt";

class PosixFileSystemTest : public ::testing::Test {
 protected:
  // Another program's hold on a file: a descriptor of its own with a lock.
  int HoldLock(const std::string& path, int operation) {
    // An flock lock belongs to the opening, not to the process, so a second open of the same file
    // conflicts with it even within this one test program.
    int fd = open(path.c_str(), O_RDONLY);
    EXPECT_EQ(0, flock(fd, operation));
    // Kept open until TearDown, since closing the descriptor lets go of the lock.
    held_.push_back(fd);
    return fd;
  }
  void TearDown() override {
    for (int fd : held_) close(fd);
  }

  TempDir dir_;
  // With a wait of zero a lock that is held gives an error without delay; tests about waiting make
  // their own file system.
  PosixFileSystem file_system_{std::chrono::milliseconds(0)};
  std::vector<int> held_;
};

TEST_F(PosixFileSystemTest, RefusesWhatIsNotARegularFileWithoutBlocking) {
  ASSERT_EQ(0, mkdir((dir_ / "folder").c_str(), 0755));
  // A plain blocking open of a fifo for reading would hang here until somebody opened it for
  // writing.
  ASSERT_EQ(0, mkfifo((dir_ / "fifo").c_str(), 0644));
  ASSERT_EQ(0, symlink("nowhere", (dir_ / "dangling").c_str()));
  int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  std::string socket_path = dir_ / "socket";
  // The address has a small fixed array for the path. The size must be strictly less, because
  // strcpy also writes the closing NUL.
  ASSERT_LT(socket_path.size(), sizeof address.sun_path);
  std::strcpy(address.sun_path, socket_path.c_str());
  // Binding is what creates the socket's entry in the folder.
  ASSERT_EQ(0, bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address));
  // Links of /proc that name a pipe or a socket by a text that is no path.
  int pipe_ends[2];
  ASSERT_EQ(0, pipe(pipe_ends));
  const std::string pipe_path = "/proc/self/fd/" + std::to_string(pipe_ends[0]);
  const std::string socket_fd_path = "/proc/self/fd/" + std::to_string(sock);
  struct Case {
    std::string path;
    std::string reason;
  };
  // A dangling link counts as a missing file and not as an irregular one, and so does an empty
  // path. Both ways of opening must give the same error for each path.
  const Case kCases[] = {
      {pipe_path, kNotRegular},
      {socket_fd_path, kNotRegular},
      {dir_ / "folder", kNotRegular},
      {dir_ / "fifo", kNotRegular},
      {dir_ / "dangling", kNoSuchFile},
      {socket_path, kNotRegular},
      {"/dev/zero", kNotRegular},
      {dir_ / "missing", kNoSuchFile},
      {dir_ / "missing/x.ini", kNoSuchFile},
      {"", kNoSuchFile},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(OpenError(c.path, c.reason),
              ErrorOf([&] { file_system_.ReadFile(c.path); }))
        << c.path;
    EXPECT_EQ(OpenError(c.path, c.reason),
              ErrorOf([&] { file_system_.OpenForUpdate(c.path); }))
        << c.path;
  }
  // Closed only now: the /proc links exist as long as the descriptors are open, and without them
  // the reason would be a missing file.
  close(pipe_ends[0]);
  close(pipe_ends[1]);
  close(sock);
}

TEST_F(PosixFileSystemTest, SharesReadingButNotUpdating) {
  std::string path = dir_ / "my.ini";
  WriteBytes(path, "a\n");
  // A shared lock allows other shared ones, so the read gets through while the update, which needs
  // the file alone, does not.
  HoldLock(path, LOCK_SH);
  EXPECT_EQ("a\n", file_system_.ReadFile(path));
  EXPECT_EQ(OpenError(path, kLockHeld),
            ErrorOf([&] { file_system_.OpenForUpdate(path); }));
  EXPECT_EQ("a\n", ReadBytes(path));
  // A refused update must leave no temporary or backup file behind.
  EXPECT_EQ(std::vector<std::string>{"my.ini"}, dir_.Names());
}

TEST_F(PosixFileSystemTest, UpdateKeepsOthersFromReading) {
  std::string path = dir_ / "my.ini";
  WriteBytes(path, "a\n");
  // The lock lasts as long as this object. Reading through the file system is refused meanwhile,
  // but the object itself can still read its file.
  std::unique_ptr<UpdateFile> update = file_system_.OpenForUpdate(path);
  EXPECT_EQ(OpenError(path, kLockHeld),
            ErrorOf([&] { file_system_.ReadFile(path); }));
  EXPECT_EQ("a\n", update->ReadAll().view());
  // Destroying the object lets go of the lock, and the same read now succeeds.
  update.reset();
  EXPECT_EQ("a\n", file_system_.ReadFile(path));
}

TEST_F(PosixFileSystemTest, ReadAllGivesEveryByteOfAText) {
  // Every byte but NUL, over more than one piece of a read.
  std::string large(9 << 20, 'x');
  // i % 255 + 1 runs from 1 to 255 and so is never NUL: offset 0 gets 1, offset 4093 gets 14. As
  // 4093 and 255 have no common factor, all 255 values turn up.
  for (size_t i = 0; i < large.size(); i += 4093)
    large[i] = static_cast<char>(i % 255 + 1);
  for (const std::string& content : {std::string(), large}) {
    std::string path = dir_ / "my.ini";
    WriteBytes(path, content);
    // The update object is gone at the end of this statement, so the bytes must stay valid without
    // it, and its lock does not stand in the way of the read below.
    FileBytes read = file_system_.OpenForUpdate(path)->ReadAll();
    EXPECT_TRUE(SameBytes(content, read.view())) << content.size() << " bytes";
    EXPECT_TRUE(SameBytes(content, file_system_.ReadFile(path)))
        << content.size() << " bytes";
  }
}

TEST_F(PosixFileSystemTest, ANulByteAnywhereIsAReadError) {
  std::string large(9 << 20, 'x');
  std::string nul_late = large;
  // Puts the NUL at 5,242,883, so the reported place has to be counted from the start of the file
  // and not from the start of a later piece.
  nul_late[(5 << 20) + 3] = '\0';
  struct Case {
    std::string content;
    size_t offset;  // of the first NUL
  };
  // The lengths are given because a string made from a literal alone would end at its first NUL.
  const Case kCases[] = {
      {std::string("a\0\r\n\xff", 5), 1},
      {std::string("\0abc", 4), 0},
      {std::string("abc\0", 4), 3},
      {nul_late, (5 << 20) + 3},
  };
  for (const Case& c : kCases) {
    std::string path = dir_ / "my.ini";
    WriteBytes(path, c.content);
    const std::string expected =
        "Datei " + path + " kann nicht gelesen werden (" + path +
        ": ein NUL-Byte an Stelle " + std::to_string(c.offset) +
        " (ab 0 gez\xC3\xA4hlt): keine Textdatei)";
    EXPECT_EQ(expected, ErrorOf([&] { file_system_.ReadFile(path); }))
        << c.offset;
    // Opening succeeds here and ReadAll throws, which is why the message speaks of reading and not
    // of opening.
    EXPECT_EQ(expected,
              ErrorOf([&] { file_system_.OpenForUpdate(path)->ReadAll(); }))
        << c.offset;
    EXPECT_TRUE(SameBytes(c.content, ReadBytes(path))) << c.offset;
  }
}

TEST_F(PosixFileSystemTest, ReplaceKeepsOldFileUnderBackupName) {
  std::string path = dir_ / "my.ini";
  WriteBytes(path, "old");
  std::unique_ptr<UpdateFile> update = file_system_.OpenForUpdate(path);
  update->Replace(WholeContent("new"), dir_ / "my_backup.ini");
  EXPECT_EQ("new", ReadBytes(path));
  EXPECT_EQ("old", ReadBytes(dir_ / "my_backup.ini"));
  EXPECT_EQ((std::vector<std::string>{"my.ini", "my_backup.ini"}), dir_.Names());
}

TEST_F(PosixFileSystemTest, ExistingBackupNameIsNeverTouched) {
  std::string path = dir_ / "my.ini";
  WriteBytes(path, "old");
  WriteBytes(dir_ / "taken.ini", "first backup");
  ASSERT_EQ(0, mkdir((dir_ / "folder.ini").c_str(), 0755));
  file_system_.OpenForUpdate(path)->Replace(WholeContent("new"),
                                            dir_ / "taken.ini");
  // Only an earlier backup counts; anything else under the name stops the
  // write.
  EXPECT_EQ(CreateError(dir_ / "folder.ini",
                        "der Name der Sicherung ist durch etwas belegt, das "
                        "keine Sicherung ist"),
            ErrorOf([&] {
              file_system_.OpenForUpdate(path)->Replace(WholeContent("newer"),
                                                        dir_ / "folder.ini");
            }));
  EXPECT_EQ("new", ReadBytes(path));
  EXPECT_EQ("first backup", ReadBytes(dir_ / "taken.ini"));
  EXPECT_EQ((std::vector<std::string>{"folder.ini", "my.ini", "taken.ini"}),
            dir_.Names());
}

// Replace tells where the old bytes went, as paths beside the path as
// given: the backup it made, numbered where a shared folder holds something
// else under the day's name, or the earlier backup it kept. In a folder
// that programs read whole, the names end in "~", and a day's backup
// without it counts as made.
TEST_F(PosixFileSystemTest, ReplaceTellsTheBackupItMadeOrKept) {
  struct Case {
    const char* what;
    const char* folder;  // its name
    mode_t folder_mode;
    const char* planted;  // a name planted beforehand, or null
    const char* made;     // names in the folder, or ""
    const char* kept;
  };
  const Case kCases[] = {
      {"a free name", "etc", 0755, nullptr, "my_b.ini", ""},
      {"an earlier backup", "etc", 0755, "my_b.ini", "", "my_b.ini"},
      {"a free name in a shared folder", "tmp", 01777, nullptr, "my_b.ini",
       ""},
      {"an unmarked file in a shared folder", "tmp", 01777, "my_b.ini",
       "my_b_01.ini", ""},
      {"a folder read whole", "conf.d", 0755, nullptr, "my_b.ini~", ""},
      {"an earlier backup there", "conf.d", 0755, "my_b.ini~", "",
       "my_b.ini~"},
      {"one made before the mark", "conf.d", 0755, "my_b.ini", "",
       "my_b.ini"},
      {"a shared folder read whole", "conf.d", 01777, nullptr, "my_b.ini~",
       ""},
      {"an unmarked file there", "conf.d", 01777, "my_b.ini~",
       "my_b_01.ini~", ""},
      {"an unmarked file without the mark there", "conf.d", 01777,
       "my_b.ini", "my_b.ini~", ""},
  };
  for (const Case& c : kCases) {
    TempDir place;
    const std::string dir = place / c.folder;
    ASSERT_EQ(0, mkdir(dir.c_str(), 0700));
    ASSERT_EQ(0, chmod(dir.c_str(), c.folder_mode));
    std::string path = dir + "/my.ini";
    WriteBytes(path, "old");
    if (c.planted != nullptr) WriteBytes(dir + "/" + c.planted, "planted");
    BackupOutcome outcome =
        file_system_.OpenForUpdate(path)->Replace(WholeContent("new"),
                                                  dir + "/my_b.ini");
    EXPECT_EQ(*c.made ? dir + "/" + c.made : "", outcome.made) << c.what;
    EXPECT_EQ(*c.kept ? dir + "/" + c.kept : "", outcome.kept) << c.what;
    EXPECT_EQ("new", ReadBytes(path)) << c.what;
    if (*c.made) {
      EXPECT_EQ("old", ReadBytes(dir + "/" + c.made)) << c.what;
    }
    if (c.planted != nullptr) {
      EXPECT_EQ("planted", ReadBytes(dir + "/" + c.planted)) << c.what;
    }
    size_t names = 1 + (*c.made ? 1 : 0) + (c.planted != nullptr ? 1 : 0);
    EXPECT_EQ(names, std::distance(std::filesystem::directory_iterator(dir),
                                   std::filesystem::directory_iterator()))
        << c.what;
  }
  // No backup asked for: none told.
  std::string path = dir_ / "my.ini";
  WriteBytes(path, "old");
  BackupOutcome outcome =
      file_system_.OpenForUpdate(path)->Replace(WholeContent("new"), "");
  EXPECT_EQ("", outcome.made);
  EXPECT_EQ("", outcome.kept);
}

// Day's names of 240 to 255 bytes in a shared folder, the day's name
// planted by somebody else: the old bytes go to a numbered name cut short
// to fit, in a folder read whole with "~" too, and nothing planted moves.
TEST_F(PosixFileSystemTest, NumberedNamesNearTheLimitAlwaysFit) {
  for (const char* folder : {"tmp", "conf.d"}) {
    for (size_t size = 240; size <= kNameMax; ++size) {
      TempDir place;
      const std::string dir = place / folder;
      ASSERT_EQ(0, mkdir(dir.c_str(), 0700));
      ASSERT_EQ(0, chmod(dir.c_str(), 01777));
      const std::string stem(size - 15, 'x');
      const std::string day_name = stem + "_2027-01-03.ini";
      const std::string path = dir + "/" + stem + ".ini";
      const bool read_whole = FolderReadWhole(path);
      WriteBytes(path, "old");
      const std::string planted = BackupCandidate(day_name, 0, read_whole);
      WriteBytes(dir + "/" + planted, "planted");
      BackupOutcome outcome =
          file_system_.OpenForUpdate(path)->Replace(WholeContent("new"),
                                                    dir + "/" + day_name);
      const std::string expected = BackupCandidate(day_name, 1, read_whole);
      EXPECT_LE(expected.size(), kNameMax);
      EXPECT_EQ(dir + "/" + expected, outcome.made) << folder << " " << size;
      EXPECT_EQ("old", ReadBytes(dir + "/" + expected)) << size;
      EXPECT_EQ("new", ReadBytes(path)) << size;
      EXPECT_EQ("planted", ReadBytes(dir + "/" + planted)) << size;
    }
  }
}

TEST_F(PosixFileSystemTest, ReplaceKeepsPermissionBits) {
  std::string path = dir_ / "my.ini";
  WriteBytes(path, "one");
  ASSERT_EQ(0, chmod(path.c_str(), 0640));
  file_system_.OpenForUpdate(path)->Replace(WholeContent("two"),
                                            dir_ / "my_backup.ini");
  EXPECT_EQ("two", ReadBytes(path));
  EXPECT_EQ("one", ReadBytes(dir_ / "my_backup.ini"));
  struct stat status;
  ASSERT_EQ(0, stat(path.c_str(), &status));
  EXPECT_EQ(0640u, status.st_mode & 07777);
  EXPECT_EQ((std::vector<std::string>{"my.ini", "my_backup.ini"}),
            dir_.Names());
}

TEST_F(PosixFileSystemTest, WaitsForALockUntilItIsLetGo) {
  using std::chrono::milliseconds;
  std::string path = dir_ / "my.ini";
  WriteBytes(path, "a\n");
  struct Case {
    const char* what;
    int held_operation;
    milliseconds held_for;  // then the other program lets go
    milliseconds wait;
    bool update;
    bool expected_to_open;
  };
  // The times lie far apart so that a slow machine does not change the outcome: 300 ms held
  // against a wait of 10 s, and 2 s held against a wait of 200 ms.
  static const Case kCases[] = {
      {"update after a reader lets go", LOCK_SH, milliseconds(300),
       milliseconds(10000), true, true},
      {"read after an updater lets go", LOCK_EX, milliseconds(300),
       milliseconds(10000), false, true},
      {"update while a reader holds on past the wait", LOCK_SH,
       milliseconds(2000), milliseconds(200), true, false},
  };
  for (const Case& c : kCases) {
    int other = open(path.c_str(), O_RDONLY);
    ASSERT_EQ(0, flock(other, c.held_operation));
    // Lets go from a second thread, because the call under test blocks this one while it waits.
    std::thread letting_go([&] {
      std::this_thread::sleep_for(c.held_for);
      close(other);
    });
    PosixFileSystem file_system(c.wait);
    std::string error = ErrorOf([&] {
      if (c.update)
        file_system.OpenForUpdate(path);
      else
        file_system.ReadFile(path);
    });
    // The thread uses this round's variables by reference, so it must end before they do. Joining
    // also makes sure that the lock is gone before the next case takes its own.
    letting_go.join();
    EXPECT_EQ(c.expected_to_open ? "no error" : OpenError(path, kLockHeld),
              error)
        << c.what;
  }
}

// One wait for all the locks of a run: a file let go of within its own wait
// but after the run's wait is spent stays closed, until the next run.
TEST_F(PosixFileSystemTest, AllWaitsOfARunTogetherLastOneWait) {
  std::string held = dir_ / "held.ini";
  std::string let_go = dir_ / "let-go.ini";
  WriteBytes(held, "a\n");
  WriteBytes(let_go, "b\n");
  HoldLock(held, LOCK_EX);
  int other = open(let_go.c_str(), O_RDONLY);
  ASSERT_EQ(0, flock(other, LOCK_EX));
  // At 1500 ms this is past the run's wait of 1000 ms, but within the 1000 ms that the second file
  // would have if its wait began only after the first had used up its own.
  std::thread letting_go([other] {
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    close(other);
  });
  PosixFileSystem file_system(std::chrono::milliseconds(1000));
  // Starts the common wait. The first file is never let go and uses all of it, so the second is
  // refused with nothing left to wait.
  file_system.StartRun();
  EXPECT_EQ(OpenError(held, kLockHeld),
            ErrorOf([&] { file_system.ReadFile(held); }));
  EXPECT_EQ(OpenError(let_go, kLockHeld),
            ErrorOf([&] { file_system.OpenForUpdate(let_go); }));
  letting_go.join();
  // The lock is gone after the join, and a new run has its own wait.
  file_system.StartRun();
  EXPECT_EQ("b\n", file_system.ReadFile(let_go));
}

// The caller's call comes again and again while a lock is waited for, and
// not at all when none stands in the way.
TEST_F(PosixFileSystemTest, CallsWhileWaitingOnlyWhileItWaits) {
  std::string path = dir_ / "a.ini";
  WriteBytes(path, "a\n");
  struct Case {
    const char* what;
    int held_operation;  // 0: nobody holds a lock
    bool update;
    int calls;  // the call that lets go; the calls there are
  };
  const Case kCases[] = {
      {"read, nothing held", 0, false, 0},
      {"update, nothing held", 0, true, 0},
      {"read, an updater holds on", LOCK_EX, false, 3},
      {"update, a reader holds on", LOCK_SH, true, 5},
  };
  for (const Case& c : kCases) {
    int other = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (c.held_operation != 0) {
      ASSERT_EQ(0, flock(other, c.held_operation)) << c.what;
    }
    PosixFileSystem file_system;
    int calls = 0;
    file_system.set_while_waiting([&](const std::string& waited_for) {
      EXPECT_EQ(path, waited_for) << c.what;
      if (++calls == c.calls) close(std::exchange(other, -1));
    });
    std::string error = ErrorOf([&] {
      if (c.update)
        file_system.OpenForUpdate(path);
      else
        file_system.ReadFile(path);
    });
    if (other >= 0) close(other);
    EXPECT_EQ("no error", error) << c.what;
    EXPECT_EQ(c.calls, calls) << c.what;
  }
}

// What the caller's call throws ends the wait there and then, long before
// the wait's end, and leaves no descriptor open.
TEST_F(PosixFileSystemTest, ACallWhileWaitingThatThrowsEndsTheWait) {
  std::string path = dir_ / "a.ini";
  WriteBytes(path, "a\n");
  struct Stop {};
  auto open_descriptors = [] {
    return std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                         std::filesystem::directory_iterator());
  };
  for (bool update : {false, true}) {
    HoldLock(path, LOCK_EX);
    PosixFileSystem file_system(std::chrono::hours(1));
    int calls = 0;
    file_system.set_while_waiting([&](const std::string&) {
      if (++calls == 2) throw Stop{};
    });
    auto before = open_descriptors();
    bool stopped = false;
    try {
      if (update)
        file_system.OpenForUpdate(path);
      else
        file_system.ReadFile(path);
    } catch (const Stop&) {
      stopped = true;
    }
    EXPECT_TRUE(stopped) << update;
    EXPECT_EQ(2, calls) << update;
    EXPECT_EQ(before, open_descriptors()) << update;
    close(held_.back());
    held_.pop_back();
  }
}

TEST_F(PosixFileSystemTest, ReadsToTheEndWhateverSizeIsReported) {
  // Files of /proc report a size of 0 and still hold text.
  std::ifstream in("/proc/version", std::ios::binary);
  // Reads up to the end of the stream without asking for a size, so the expected text does not
  // depend on what the test is about.
  std::string expected((std::istreambuf_iterator<char>(in)), {});
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(expected, file_system_.ReadFile("/proc/version"));
}

TEST_F(PosixFileSystemTest, BackupNameInAnotherFolderIsRefused) {
  std::string path = dir_ / "a.i";
  WriteBytes(path, "old");
  ASSERT_EQ(0, mkdir((dir_ / "sub").c_str(), 0755));
  // A backup path in another folder is named as it is.
  for (const std::string& backup :
       {dir_.path() + "_2024-05-17/a.i", dir_ / "sub/a_2024-05-17.i",
        dir_ / "../a_2024-05-17.i", std::string("a_2024-05-17.i")}) {
    EXPECT_EQ(CreateError(backup,
                          "die Sicherung l\xC3\xA4ge in einem anderen Ordner "
                          "als die Datei"),
              ErrorOf([&] {
                file_system_.OpenForUpdate(path)->Replace(WholeContent("new"),
                                                          backup);
              }))
        << backup;
    EXPECT_EQ("old", ReadBytes(path)) << backup;
    EXPECT_EQ((std::vector<std::string>{"a.i", "sub"}), dir_.Names())
        << backup;
    EXPECT_TRUE(std::filesystem::is_empty(dir_ / "sub")) << backup;
  }
}

}  // namespace
}  // namespace files
