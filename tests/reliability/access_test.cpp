// Files and folders the program may not or cannot use as asked: locked,
// read-only, unreadable, immutable, missing, taken by a folder, not regular
// files at all, or symbolic links. The run gets the open or the create
// error at once (or completes, where it may), and nothing is lost.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/reliability/files.h"
#include "tests/reliability/names.h"
#include "tests/reliability/report.h"

namespace reliability {
namespace {

// Goes directly behind "Datei " and the path, hence the leading space. The literal is split after
// \xB6 because the f that follows would otherwise be read as another hex digit.
const std::string kOpenError = " kann nicht ge\xC3\xB6" "ffnet werden\n";

TEST(SymbolicLink, StaysALinkAndTheBackupHoldsTheOldBytes) {
  const std::string old_bytes = "[Net]\r\nPort=1\r\n";
  // The old line is kept as a comment and the new one goes below it, so the two lines become
  // three.
  const std::string new_bytes = "[Net]\r\n# Port=1\r\nPort=2\r\n";
  const std::string backup_name = "my" + TodayStamp() + ".ini";
  // The second round matters because a rename cannot cross file systems: a new file prepared
  // beside the link could not simply be renamed over the file the link names.
  for (bool other_file_system : {false, true}) {
    TempDir dir;
    std::string real_folder = dir / "real";
    // Declared after dir, so it is destroyed first, before the folder that holds its mount point.
    std::unique_ptr<SmallDisk> disk;
    if (other_file_system) {
      disk = std::make_unique<SmallDisk>(real_folder, "1m");
      // Only this round is dropped where mounting is not permitted; the round with an ordinary
      // folder has already been checked.
      if (!disk->mounted()) {
        std::cout << "[ SKIPPED  ] a link to another file system: mounting "
                     "one is not permitted here\n";
        continue;
      }
    } else {
      std::filesystem::create_directory(real_folder);
    }
    std::string what = other_file_system
                           ? "Target is a link to a file on another file system"
                           : "Target is a link to a file in another folder";
    WriteBytes(real_folder + "/real.ini", old_bytes);
    ASSERT_EQ(0, symlink((real_folder + "/real.ini").c_str(),
                         (dir / "my.ini").c_str()));
    WriteBytes(dir / "werte.ini", "[Net]\tPort\t2\r\n");

    Finish finish = RunProgram({{dir / "my.ini", dir / "werte.ini"}});

    EXPECT_EQ(0, finish.exit_code) << what << finish.err;
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "my.ini")) << what;
    EXPECT_EQ(new_bytes, ReadBytes(real_folder + "/real.ini")) << what;
    // The backup is expected beside the link, under the link's name and not as a "real" one; the
    // check of the real folder below finds nothing but real.ini there.
    EXPECT_EQ(old_bytes, ReadBytes(dir / backup_name)) << what;
    EXPECT_EQ(std::vector<std::string>{}, Others(real_folder, {"real.ini"}))
        << what;
    EXPECT_EQ(std::vector<std::string>{},
              Others(dir.path(), {"my.ini", "werte.ini", "real", backup_name}))
        << what;
    // The report gets 0 when the backup holds the old bytes, otherwise the size of the old file,
    // here 15 bytes.
    bool kept = ReadBytes(dir / backup_name) == old_bytes;
    Record({what, 1,
            kept ? "stays a link; the file it names has the new bytes, the "
                   "backup beside the link the old ones"
                 : "NO BACKUP",
            kept ? 0 : old_bytes.size(), finish.seconds, finish.max_rss_kb});
  }
}

// Holds a lock on a file for as long as it lives, through an open file of
// its own, as another program would.
class HeldLock {
 public:
  // A flock lock belongs to the open file, so the program's own open of the same path competes
  // with it. O_CLOEXEC keeps a started program from inheriting the descriptor, which would keep
  // the lock alive after this object is gone. LOCK_NB makes a lock that is already taken fail the
  // test at once instead of blocking it.
  HeldLock(const std::string& path, int operation)
      : fd_(open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
    EXPECT_EQ(0, flock(fd_, operation | LOCK_NB)) << path;
  }
  // Closing the only descriptor of the open file also releases the lock.
  ~HeldLock() { close(fd_); }

 private:
  int fd_;
};

// Other programs hold both files locked: the change list for 7 seconds, the
// target for 12. A run waits ten seconds for both together, so it gives up
// on the target; waiting ten seconds for each, it would have got both.
TEST(LockedOrNotWritable, BothFilesTogetherAreWaitedForTenSeconds) {
  TempDir dir;
  std::string target = dir / "my.ini";
  std::string change_list = dir / "werte.ini";
  WriteBytes(target, "[Net]\r\nPort=1\r\n");
  WriteBytes(change_list, "[Net]\tPort\t2\r\n");
  // Held by pointers so that the thread below can release each lock at its own time, while the
  // program is still waiting.
  auto change_list_lock = std::make_unique<HeldLock>(change_list, LOCK_EX);
  auto target_lock = std::make_unique<HeldLock>(target, LOCK_SH);
  std::thread letting_go([&] {
    // Seen from the start, the change list is free at 7 seconds and the target at 12. One wait of
    // ten seconds for both ends at 10, two seconds too early for the target. A fresh ten seconds
    // begun at 7 would last until 17 and get it.
    std::this_thread::sleep_for(std::chrono::seconds(7));
    change_list_lock.reset();
    std::this_thread::sleep_for(std::chrono::seconds(5));
    target_lock.reset();
  });

  Finish finish = RunProgram({{target, change_list}});
  // The thread uses both lock pointers by reference and must end before they do; destroying a
  // thread that was not joined would also terminate the whole test program.
  letting_go.join();

  EXPECT_EQ(1, finish.exit_code) << finish.out;
  // This is the complete output: no line count comes before the error, so the run stopped without
  // reporting either file as read.
  EXPECT_EQ("Datei " + target + kOpenError, finish.out);
  EXPECT_EQ("[Net]\r\nPort=1\r\n", ReadBytes(target));
  EXPECT_EQ((std::vector<std::string>{"my.ini", "werte.ini"}), dir.Names());
  Record({"Both files locked by other programs (7 s and 12 s)", 1,
          finish.exit_code == 1
              ? "one wait of 10 s for both; the target's open error"
              : "WAITED LONGER THAN 10 S",
          0, finish.seconds, finish.max_rss_kb});
}

// Gives a file the mode for an ordinary user: as root, the file goes to the
// user nobody, who then runs the program (root is not stopped by modes).
void ForOrdinaryUser(const std::string& path, mode_t mode) {
  // When the tests do not run as root, the file already belongs to the user who will run the
  // program, and the mode alone is enough.
  if (geteuid() == 0) {
    ASSERT_EQ(0, chown(path.c_str(), 65534, 65534)) << path;
  }
  ASSERT_EQ(0, chmod(path.c_str(), mode)) << path;
}

TEST(LockedOrNotWritable, NothingIsChangedAndTheReasonIsShown) {
  const std::string old_bytes = "[Net]\r\nPort=1\r\n";
  const std::string changes = "[Net]\tPort\t2\r\n";
  const std::string new_bytes = "[Net]\r\n# Port=1\r\nPort=2\r\n";
  const std::string backup_name = "my" + TodayStamp() + ".ini";
  // Each value picks one branch of the switch below, which prepares the folder before the program
  // starts.
  enum Setup {
    kTargetLockedForWriting,
    kTargetLockedForReading,
    kChangeListLockedForWriting,
    kTargetImmutable,
    kTargetReadOnly,
    kFolderReadOnly,
    kChangeListUnreadable,
    kBackupNameIsAFolder,
    kFolderMissing,
  };
  struct Case {
    const char* what;
    Setup setup;
    int exit_code;
    const char* out;  // "@" stands for the folder
    const char* err;  // the reason's line first
    bool written;
  };
  // An open error goes to standard output, with only its reason on the error output; a create
  // error goes to the error output together with its reason. "M: Port=2" appears before a create
  // error because changes are logged before the write is tried, so that line does not prove that
  // anything was written.
  static const Case kCases[] = {
      {"Target locked by another program (exclusive lock)",
       kTargetLockedForWriting, 1,
       "Datei @/my.ini kann nicht ge\xC3\xB6" "ffnet werden\n",
       "zeilomat: @/my.ini: ein anderes Programm hielt die Datei l\xC3\xA4nger "
       "als die Wartezeit gesperrt\n",
       false},
      {"Target being read by another program (shared lock)",
       kTargetLockedForReading, 1,
       "Datei @/my.ini kann nicht ge\xC3\xB6" "ffnet werden\n",
       "zeilomat: @/my.ini: ein anderes Programm hielt die Datei l\xC3\xA4nger "
       "als die Wartezeit gesperrt\n",
       false},
      {"Change list locked by another program (exclusive lock)",
       kChangeListLockedForWriting, 1,
       "Zeilen in my.ini = 2\nDatei @/werte.ini kann nicht ge\xC3\xB6"
       "ffnet werden\n",
       "zeilomat: @/werte.ini: ein anderes Programm hielt die Datei "
       "l\xC3\xA4nger als die Wartezeit gesperrt\n",
       false},
      {"Target immutable (chattr +i)", kTargetImmutable, 1,
       "Zeilen in my.ini = 2\nZeilen in werte.ini = 1\n\nM: Port=2\n",
       "zeilomat: @/my.ini: Operation not permitted\n"
       "Datei @/my.ini kann nicht erstellt werden.\n",
       false},
      {"Target read-only (0444), run as an ordinary user", kTargetReadOnly, 1,
       "Zeilen in my.ini = 2\nZeilen in werte.ini = 1\n\nM: Port=2\n",
       "zeilomat: @/my.ini: Permission denied\n"
       "Datei @/my.ini kann nicht erstellt werden.\n",
       false},
      {"Target's folder read-only (0555), run as an ordinary user",
       kFolderReadOnly, 1,
       "Zeilen in my.ini = 2\nZeilen in werte.ini = 1\n\nM: Port=2\n",
       "zeilomat: @/my.ini: Permission denied\n"
       "Datei @/my.ini kann nicht erstellt werden.\n",
       false},
      {"Change list not readable (mode 0000)", kChangeListUnreadable,
       1,
       "Zeilen in my.ini = 2\nDatei @/werte.ini kann nicht ge\xC3\xB6"
       "ffnet werden\n",
       "zeilomat: @/werte.ini: Permission denied\n", false},
      {"Backup name taken by a folder", kBackupNameIsAFolder, 1,
       "Zeilen in my.ini = 2\nZeilen in werte.ini = 1\n\nM: Port=2\n",
       "zeilomat: @/<backup>: der Name der Sicherung ist durch etwas belegt, "
       "das keine Sicherung ist\n"
       "Datei @/<backup> kann nicht erstellt werden.\n", false},
      {"Target's folder missing", kFolderMissing, 1,
       "Datei @/gone/my.ini kann nicht ge\xC3\xB6" "ffnet werden\n",
       "zeilomat: @/gone/my.ini: No such file or directory\n", false},
  };
  for (const Case& c : kCases) {
    TempDir dir;
    // The user nobody has to pass through this outer folder to reach conf. The cases change owner
    // and mode only on conf and the files in it.
    ASSERT_EQ(0, chmod(dir.path().c_str(), 0755));
    std::string folder = dir / "conf";
    std::filesystem::create_directory(folder);
    std::string target = folder + "/my.ini";
    std::string change_list = folder + "/werte.ini";
    WriteBytes(target, old_bytes);
    WriteBytes(change_list, changes);
    Launch launch{{target, change_list}};
    // Lives until the end of the round, so a lock taken in the switch is held during the whole
    // run; it stays empty in the cases that need none.
    std::unique_ptr<HeldLock> lock;
    switch (c.setup) {
      case kTargetLockedForWriting:
        lock = std::make_unique<HeldLock>(target, LOCK_EX);
        break;
      case kTargetLockedForReading:
        lock = std::make_unique<HeldLock>(target, LOCK_SH);
        break;
      case kChangeListLockedForWriting:
        lock = std::make_unique<HeldLock>(change_list, LOCK_EX);
        break;
      case kTargetImmutable:
        // The continue inside this branch leaves the switch and goes on with the next case, since
        // without the attribute the target would be an ordinary writable file.
        if (!SetImmutable(target, true)) {
          std::cout << "[ SKIPPED  ] " << c.what
                    << ": this file system has no immutable attribute\n";
          continue;
        }
        break;
      case kTargetReadOnly:
        // The folder stays writable for its user, so the kernel would allow a rename over the 0444
        // target. The expected error therefore depends on the run respecting the mode of the file
        // itself.
        ForOrdinaryUser(folder, 0755);
        ForOrdinaryUser(target, 0444);
        ForOrdinaryUser(change_list, 0444);
        launch.as_nobody = geteuid() == 0;
        break;
      case kFolderReadOnly:
        // The reverse of the case before: the target itself may be written, but no new name can be
        // made in its folder, neither a backup nor a temporary file.
        ForOrdinaryUser(target, 0644);
        ForOrdinaryUser(change_list, 0644);
        ForOrdinaryUser(folder, 0555);
        launch.as_nobody = geteuid() == 0;
        break;
      case kChangeListUnreadable:
        ForOrdinaryUser(folder, 0755);
        ForOrdinaryUser(target, 0644);
        // No change of owner is needed here, since mode 0000 denies reading to the owner as well
        // as to everyone else except root.
        ASSERT_EQ(0, chmod(change_list.c_str(), 0));
        launch.as_nobody = geteuid() == 0;
        break;
      case kBackupNameIsAFolder:
        std::filesystem::create_directory(folder + "/" + backup_name);
        break;
      case kFolderMissing:
        // Only the target's path is replaced. The my.ini in conf stays as it was, and the check of
        // names further down would show a folder "gone" if the run had made one.
        launch.arguments = {folder + "/gone/my.ini", change_list};
        break;
    }

    Finish finish = RunProgram(launch);

    // Undone before anything is read or removed: an immutable file cannot be deleted, a folder
    // with mode 0555 does not let an ordinary user delete its files, and a change list with mode
    // 0000 could not be read for the comparison.
    SetImmutable(target, false);
    chmod(folder.c_str(), 0755);
    chmod(change_list.c_str(), 0644);
    auto with_folder = [&](std::string text) {
      // Each pass searches from the start again, so the loop ends only if the folder's path holds
      // no "@" itself. For example, "@/my.ini" becomes the path of my.ini in conf.
      for (size_t at; (at = text.find('@')) != std::string::npos;)
        text.replace(at, 1, folder);
      for (size_t at; (at = text.find("<backup>")) != std::string::npos;)
        text.replace(at, 8, backup_name);
      return text;
    };
    EXPECT_EQ(c.exit_code, finish.exit_code) << c.what;
    EXPECT_EQ(with_folder(c.out), finish.out) << c.what;
    EXPECT_EQ(with_folder(c.err), finish.err) << c.what;
    std::string after = ReadBytes(target);
    EXPECT_EQ(c.written ? new_bytes : old_bytes, after) << c.what;
    EXPECT_EQ(changes, ReadBytes(change_list)) << c.what;
    std::vector<std::string> expected_names = {"my.ini", "werte.ini"};
    if (c.setup == kBackupNameIsAFolder) {
      expected_names.push_back(backup_name);
      // The folder that took the backup's name must survive, and nothing may have been put into
      // it.
      EXPECT_TRUE(std::filesystem::is_empty(folder + "/" + backup_name));
    }
    EXPECT_EQ(std::vector<std::string>{}, Others(folder, expected_names))
        << c.what;
    bool kept = after == old_bytes || after == new_bytes;
    Record({c.what, 1,
            std::string(c.exit_code == 0 ? "completed, new bytes"
                        : std::string(c.err).find("erstellt") != std::string::npos
                            ? "create error, old bytes kept"
                                           : "open error, old bytes kept") +
                ", no temporary file",
            kept ? 0 : old_bytes.size(), finish.seconds, finish.max_rss_kb});
  }
}

TEST(NotARegularFile, IsRefusedAtOnceWithTheOpenError) {
  enum Kind { kFolder, kFifo, kDevZero, kSocket, kDanglingLink };
  struct Case {
    const char* what;
    Kind kind;
  };
  static const Case kCases[] = {
      {"a folder", kFolder},
      {"a FIFO with no writer", kFifo},
      {"/dev/zero", kDevZero},
      {"a socket", kSocket},
      {"a dangling symbolic link", kDanglingLink},
  };
  for (const Case& c : kCases) {
    // Each kind is tried in both roles, with an ordinary file in the other role, which makes ten
    // runs.
    for (bool as_target : {true, false}) {
      TempDir dir;
      std::string special = dir / "special";
      int socket_fd = -1;
      switch (c.kind) {
        case kFolder:
          std::filesystem::create_directory(special);
          break;
        case kFifo:
          ASSERT_EQ(0, mkfifo(special.c_str(), 0644));
          break;
        case kDevZero:
          // It has no end, so a program that read it to the end would never finish. It lies
          // outside the temporary folder, and the test leaves it as it is.
          special = "/dev/zero";
          break;
        case kSocket: {
          socket_fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
          struct sockaddr_un address = {};
          address.sun_family = AF_UNIX;
          // The strict comparison leaves at least one byte of the zeroed address after the path,
          // which ends it as a C string. Binding is what creates the socket's file.
          ASSERT_LT(special.size(), sizeof address.sun_path);
          special.copy(address.sun_path, special.size());
          ASSERT_EQ(0, bind(socket_fd,
                            reinterpret_cast<struct sockaddr*>(&address),
                            sizeof address));
          break;
        }
        case kDanglingLink:
          // Nothing called "nowhere" exists. If the run created the file through the link, the
          // check of names below would list it.
          ASSERT_EQ(0, symlink((dir / "nowhere").c_str(), special.c_str()));
          break;
      }
      const std::string target_bytes = "[Net]\r\nPort=1\r\n";
      WriteBytes(dir / "my.ini", target_bytes);
      WriteBytes(dir / "werte.ini", "[Net]\tPort\t2\r\n");
      std::string label = std::string(c.what) + (as_target ? " as target"
                                                           : " as change list");
      // Opening some special files does something, so they must not even be
      // opened; a watch sees opens of our own FIFO and folder (other
      // programs may open /dev/zero at any time).
      int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
      ASSERT_GE(watch, 0);
      // A dangling link cannot be watched like this, since inotify follows the link and finds no
      // file. The watch starts just before the run, after the test's own setup, so that setup
      // cannot be taken for an open by the program.
      bool watched = c.kind == kFifo || c.kind == kFolder;
      if (watched) {
        ASSERT_GE(inotify_add_watch(watch, special.c_str(), IN_OPEN), 0);
      }

      // Opening a FIFO for reading blocks until a writer comes, and here none does; the limit is
      // there to turn such a hang into a failed check.
      Finish finish = RunProgram(
          {.arguments = {as_target ? special : dir / "my.ini",
                         as_target ? dir / "werte.ini" : special},
           .hang_seconds = 60});

      char event[4096];
      // The descriptor does not block, so with no event waiting the read returns -1; a positive
      // count means that the path was opened. Kinds without a watch also give -1 and pass.
      EXPECT_GE(0, read(watch, event, sizeof event)) << label << " was opened";
      close(watch);
      // Kept open until the run is over, so that the program meets a socket that is still bound;
      // the other kinds leave it at -1.
      if (socket_fd >= 0) close(socket_fd);
      EXPECT_FALSE(finish.hung) << label;
      EXPECT_EQ(1, finish.exit_code) << label;
      // The target comes first: if it is refused, the error is the whole output. If the change
      // list is refused, the count of the target's two lines has already been printed.
      EXPECT_EQ(std::string(as_target ? "" : "Zeilen in my.ini = 2\n") +
                    "Datei " + special + kOpenError,
                finish.out)
          << label;
      EXPECT_EQ(target_bytes, ReadBytes(dir / "my.ini")) << label;
      EXPECT_EQ(std::vector<std::string>{},
                Others(dir.path(), {"my.ini", "werte.ini", "special"}))
          << label;
      Record({"Path that is " + label, 1,
              finish.hung ? "HUNG" : "open error at once, nothing written",
              0, finish.seconds, finish.max_rss_kb});
    }
  }
}

}  // namespace
}  // namespace reliability
