// Real faults while the program runs: killed at random moments, the disk
// full, a file size limit, locks, files and folders that may not be written,
// paths that are not regular files, two runs at once. After each, the target
// holds exactly its old or exactly its new bytes, an existing backup is
// unchanged, and no temporary file is left (after a kill, what is left is
// private and recognisable by its name).

#include <fcntl.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "tests/reliability/program.h"
#include "tests/reliability/report.h"
#include "tests/support/temp_dir.h"

namespace reliability {
namespace {

using testing_support::Exists;
using testing_support::ReadBytes;
using testing_support::TempDir;
using testing_support::WriteBytes;

// The leading space lets a path be put directly in front of this text. The literal is split after
// \xB6 because the letters that follow in "ffnet" are hex digits and would otherwise be read as
// part of the escape.
const std::string kOpenError = " kann nicht ge\xC3\xB6" "ffnet werden\n";

// "[Net]" and `count` key lines: large enough that a run takes a while.
std::string ManyLines(int count) {
  // Each key line is 32 bytes (10 for the key and "=", 20 for the value, 2 for the line end) after
  // a 7-byte header. ManyLines(10000) is therefore 320007 bytes, and ManyLines(200000) about 6.4
  // MB. A count of 0 gives the header alone.
  std::string text = "[Net]\r\n";
  char line[64];
  for (int i = 0; i < count; ++i) {
    std::snprintf(line, sizeof line, "key%06d=some value of a line\r\n", i);
    text += line;
  }
  return text;
}

// The names in `folder` that are not in `expected`.
std::vector<std::string> Others(const std::string& folder,
                                std::vector<std::string> expected) {
  // The check goes one way: a name that is expected but absent is not reported. Callers can
  // therefore list files that exist in some cases only, and compare the result with an empty list.
  std::vector<std::string> others;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::string name = entry.path().filename().string();
    if (std::find(expected.begin(), expected.end(), name) == expected.end())
      others.push_back(name);
  }
  return others;
}

// Uses lstat, so a symbolic link reports its own type and not that of the file it points to. The
// result holds the type bits as well as the permissions.
mode_t ModeOf(const std::string& path) {
  // Zeroed first, so that a failed lstat gives mode 0, which equals no mode a caller expects of a
  // file.
  struct stat status = {};
  lstat(path.c_str(), &status);
  return status.st_mode;
}

// Measures one undisturbed run, then repeats the same change in a fresh folder per trial, killing
// each run at a random moment. Every trial checks the target, the backup and the leftovers, and
// then runs the program once more to show that nothing left behind blocks it.
TEST(Kill, AtRandomMomentsLeavesOldOrNewBytesAndTheBackupIntact) {
  TempDir dir;
  const std::string old_bytes = ManyLines(200000);
  const std::string changes = "[Net]\tPort\t8080\r\n";
  // The list names a key the old file lacks, so the new line goes directly below the section
  // header. The substr drops the 7 header bytes from the old text, as the header is written anew
  // in front.
  const std::string new_bytes =
      "[Net]\r\nPort=8080\r\n" + old_bytes.substr(strlen("[Net]\r\n"));
  const std::string earlier_backup = "[Net]\r\nPort=1\r\n";
  const std::string backup_name = "my" + TodayStamp() + ".ini";

  // One whole run tells how long the moments to kill at may be.
  std::filesystem::create_directory(dir / "whole");
  WriteBytes(dir / "whole/my.ini", old_bytes);
  WriteBytes(dir / "whole/werte.ini", changes);
  Finish whole = RunProgram({{dir / "whole/my.ini", dir / "whole/werte.ini"}});
  ASSERT_EQ(0, whole.exit_code) << whole.out << whole.err;
  ASSERT_EQ(new_bytes, ReadBytes(dir / "whole/my.ini"));
  // The span is the run's time in microseconds plus a fifth: 0.5 s gives 600000. Some kills thus
  // come due only after the program has ended, and the last steps of a run are covered too.
  long span = static_cast<long>(whole.seconds * 1.2e6);

  const int trials = Trials(10);
  // The seed and the chosen moment go into every label, so a failure shows which draw led to it.
  unsigned seed = std::random_device()();
  std::mt19937 random(seed);
  std::uniform_int_distribution<long> moment(0, span);
  int old_kept = 0, new_written = 0, ended_before_kill = 0, leftovers = 0;
  std::uint64_t lost = 0;
  Row row;
  for (int trial = 0; trial < trials; ++trial) {
    std::string folder = dir / ("trial" + std::to_string(trial));
    std::filesystem::create_directory(folder);
    // Odd trials start with a backup of the same day already there, even ones without, so both
    // ways through the backup step get killed.
    bool had_backup = trial % 2 == 1;
    WriteBytes(folder + "/my.ini", old_bytes);
    WriteBytes(folder + "/werte.ini", changes);
    if (had_backup) WriteBytes(folder + "/" + backup_name, earlier_backup);
    long at = moment(random);
    std::string label = "seed " + std::to_string(seed) + ", trial " +
                        std::to_string(trial) + ", kill after " +
                        std::to_string(at) + " us";

    Finish killed = RunProgram({.arguments = {folder + "/my.ini",
                                              folder + "/werte.ini"},
                                .kill_after_microseconds = at});
    row.seconds = std::max(row.seconds, killed.seconds);
    row.max_rss_kb = std::max(row.max_rss_kb, killed.max_rss_kb);
    // No signal means that the program finished by itself before the kill was due. Such a trial is
    // still checked like the others, and counted apart for the report.
    if (killed.signal == 0) ++ended_before_kill;
    std::string target = ReadBytes(folder + "/my.ini");
    EXPECT_TRUE(target == old_bytes || target == new_bytes) << label;
    // Bytes count as lost only if the target is neither the old nor the new text, for instance cut
    // short or mixed. The whole old size is then added, not just the part that differs.
    if (target == old_bytes) ++old_kept;
    else if (target == new_bytes) ++new_written;
    else lost += old_bytes.size();
    std::string backup = folder + "/" + backup_name;
    // An earlier backup has to survive as it is. Where there was none, the kill may have come
    // before the backup was made, so its absence is fine, but a backup that does exist must be
    // complete.
    if (had_backup) {
      EXPECT_EQ(earlier_backup, ReadBytes(backup)) << label;
      if (ReadBytes(backup) != earlier_backup) lost += earlier_backup.size();
    } else if (Exists(backup)) {
      EXPECT_EQ(old_bytes, ReadBytes(backup)) << label;
    }
    for (const std::string& name :
         Others(folder, {"my.ini", "werte.ini", backup_name})) {
      // A leftover is tolerated after a kill, since the program gets no chance to clean up. It
      // must start with the program's own prefix (rfind with position 0 tests just the start) and
      // be a regular file that its owner alone can read and write.
      ++leftovers;
      EXPECT_EQ(0u, name.rfind(".my.ini.zeilomat-", 0)) << label << ": " << name;
      EXPECT_EQ(S_IFREG | 0600, ModeOf(folder + "/" + name)) << label;
    }

    // Whatever the kill left behind, the next run completes the change.
    Finish next = RunProgram({{folder + "/my.ini", folder + "/werte.ini"}});
    // The last check also covers the order of steps in the killed run. Had it put the new bytes in
    // place without a backup, the old bytes would be gone and this run could not produce a backup
    // equal to them.
    EXPECT_EQ(0, next.exit_code) << label << next.out << next.err;
    EXPECT_EQ(new_bytes, ReadBytes(folder + "/my.ini")) << label;
    EXPECT_EQ(had_backup ? earlier_backup : old_bytes, ReadBytes(backup))
        << label;
    // Each trial holds several copies of a 6 MB file, so its folder goes before the next one
    // starts.
    std::filesystem::remove_all(folder);
  }
  EXPECT_EQ(0u, lost);
  row.what = "Killed (SIGKILL) at a random moment of a run rewriting 6 MB";
  row.trials = trials;
  row.outcome = std::to_string(old_kept) + " old bytes, " +
                std::to_string(new_written) + " new bytes (" +
                std::to_string(ended_before_kill) + " ended before the kill); " +
                std::to_string(leftovers) +
                " private temporary files left; every next run completed";
  row.bytes_lost = lost;
  Record(row);
}

// A folder of `size` bytes on a file system of its own, where the system
// lets us mount one; removed again at the end.
class SmallDisk {
 public:
  // Creates the folder and tries to mount a tmpfs of the given size on it. If the mount is
  // refused, the folder stays as a plain one on the outer file system, so callers must ask
  // mounted() before they rely on the size or on a separate file system.
  SmallDisk(const std::string& folder, const std::string& size)
      : folder_(folder) {
    std::filesystem::create_directory(folder);
    mounted_ = mount("tmpfs", folder.c_str(), "tmpfs", 0,
                     ("size=" + size).c_str()) == 0;
  }
  ~SmallDisk() {
    // MNT_DETACH takes the mount out of the tree even if something still has it open. Declare a
    // SmallDisk after the TempDir that holds it: locals are destroyed in reverse order, so the
    // unmounting then comes first.
    if (mounted_) umount2(folder_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }

 private:
  std::string folder_;
  bool mounted_;
};

TEST(DiskFull, WriteFailsAndTargetAndBackupKeepTheirBytes) {
  TempDir dir;
  SmallDisk disk(dir / "disk", "1m");
  const std::string old_bytes = ManyLines(10000);  // 310 KB
  const std::string changes = "[Net]\tPort\t8080\r\n";
  const std::string earlier_backup = "[Net]\r\nPort=1\r\n";
  const std::string backup_name = "my" + TodayStamp() + ".ini";
  std::string folder = dir / "disk";
  Launch launch{{folder + "/my.ini", folder + "/werte.ini"}};
  // With 320007 old bytes the filler is 1048576 - 320007 - 160000 = 568569 bytes. Once my.ini is
  // written too, at most 160000 bytes stay free, while the new file needs 320018 (the old bytes
  // and the 11 of "Port=8080" with its line end).
  if (disk.mounted()) {
    // What is left free is less than the new file needs.
    WriteBytes(folder + "/filler",
               std::string(1024 * 1024 - old_bytes.size() - 160000, 'x'));
  } else {
    std::cout << "[ SKIPPED  ] mounting a small file system is not permitted "
                 "here; a file size limit stands in for the full disk\n";
    // 200000 bytes is likewise below the 320018 of the new file, so the write breaks off partway.
    launch.file_size_limit = 200000;
  }
  Row row{.what = disk.mounted() ? "Disk full while writing (1 MB tmpfs)"
                                 : "Disk full while writing (file size limit)"};
  // The order matters, as both passes share one folder: the pass without a backup must come first,
  // or the earlier backup would still lie there and its check for absence would fail.
  for (bool had_backup : {false, true}) {
    WriteBytes(folder + "/my.ini", old_bytes);
    WriteBytes(folder + "/werte.ini", changes);
    if (had_backup) WriteBytes(folder + "/" + backup_name, earlier_backup);

    Finish finish = RunProgram(launch);

    EXPECT_EQ(1, finish.exit_code) << finish.out;
    EXPECT_EQ("Stream-Write-Fehler.\n", finish.err);
    EXPECT_EQ(old_bytes, ReadBytes(folder + "/my.ini"));
    if (had_backup)
      EXPECT_EQ(earlier_backup, ReadBytes(folder + "/" + backup_name));
    else
      EXPECT_FALSE(Exists(folder + "/" + backup_name));
    // The backup name is listed in both passes because the checks just above already settle
    // whether it may exist and what it holds.
    EXPECT_EQ(std::vector<std::string>{},
              Others(folder, {"my.ini", "werte.ini", "filler", backup_name}));
    row.seconds = std::max(row.seconds, finish.seconds);
    row.max_rss_kb = std::max(row.max_rss_kb, finish.max_rss_kb);
  }
  row.trials = 2;
  row.outcome = "Stream-Write-Fehler; old bytes kept, backup untouched, "
                "no temporary file";
  Record(row);
}

// The new file would have 320018 bytes, so the limit of 100000 stops the write in the middle.
TEST(FileSizeLimit, WriteFailsAndTargetKeepsItsBytes) {
  TempDir dir;
  const std::string old_bytes = ManyLines(10000);
  WriteBytes(dir / "my.ini", old_bytes);
  WriteBytes(dir / "werte.ini", "[Net]\tPort\t8080\r\n");

  Finish finish = RunProgram({.arguments = {dir / "my.ini", dir / "werte.ini"},
                              .file_size_limit = 100000});

  EXPECT_EQ(1, finish.exit_code);
  // 10001 lines are the header and 10000 keys. The change is already listed as added although it
  // never reaches the disk, because the listing comes before the write; the closing "-- Ende --"
  // is absent.
  EXPECT_EQ("Zeilen in my.ini = 10001\nZeilen in werte.ini = 1\n\n"
            "A: Port=8080\n",
            finish.out);
  EXPECT_EQ("Stream-Write-Fehler.\n", finish.err);
  EXPECT_EQ(old_bytes, ReadBytes(dir / "my.ini"));
  EXPECT_EQ((std::vector<std::string>{"my.ini", "werte.ini"}), dir.Names());
  // The fields are given by position: what was tried, trials, outcome, bytes lost, seconds and
  // peak memory.
  Record({"File size limit below the new file's size", 1,
          "Stream-Write-Fehler; old bytes kept, no backup, no temporary file",
          0, finish.seconds, finish.max_rss_kb});
}

// Runs the same change through a link twice, with the real file in another folder and then on
// another file system. The second case matters because a rename cannot cross file systems, so a
// new file made beside the link could not be renamed over the real one.
TEST(SymbolicLink, StaysALinkAndTheBackupHoldsTheOldBytes) {
  const std::string old_bytes = "[Net]\r\nPort=1\r\n";
  const std::string new_bytes = "[Net]\r\n# Port=1\r\nPort=2\r\n";
  const std::string backup_name = "my" + TodayStamp() + ".ini";
  for (bool other_file_system : {false, true}) {
    TempDir dir;
    std::string real_folder = dir / "real";
    // Declared outside the branch so that the mount lasts until the end of the pass. It stays
    // empty when the real folder is a plain one.
    std::unique_ptr<SmallDisk> disk;
    if (other_file_system) {
      disk = std::make_unique<SmallDisk>(real_folder, "1m");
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
    // The backup belongs beside the link, under the link's name, and not beside real.ini. The next
    // check confirms that the real folder gains nothing.
    EXPECT_EQ(old_bytes, ReadBytes(dir / backup_name)) << what;
    EXPECT_EQ(std::vector<std::string>{}, Others(real_folder, {"real.ini"}))
        << what;
    EXPECT_EQ(std::vector<std::string>{},
              Others(dir.path(), {"my.ini", "werte.ini", "real", backup_name}))
        << what;
    bool kept = ReadBytes(dir / backup_name) == old_bytes;
    Record({what, 1,
            kept ? "stays a link; the file it names has the new bytes, the "
                   "backup beside the link the old ones"
                 : "NO BACKUP",
            kept ? 0 : old_bytes.size(), finish.seconds, finish.max_rss_kb});
  }
}

// Raises the address space limit step by step, so that memory runs out at different points of the
// run. Whatever the point, the program must end by itself, with everything done or nothing
// changed.
TEST(OutOfMemory, StopsWithAMessageAndLeavesOldOrNewBytes) {
  if (ProgramSanitized()) {
    std::cout << "[ SKIPPED  ] the sanitizers cannot run under an address "
                 "space limit\n";
    return;
  }
  TempDir dir;
  // One single line of about 20 MB that is both section header and comment. It has no line end, so
  // the expected new text has to add one before the new key.
  const std::string old_bytes = "[Net] # " + std::string(20 << 20, 'x');
  const std::string new_bytes = old_bytes + "\r\nPort=80\r\n";
  const std::string backup = dir / ("my" + TodayStamp() + ".ini");
  int read_refused = 0, refused_later = 0, completed = 0, trials = 0;
  std::uint64_t lost = 0;
  Row row{.what = "Memory runs out (address space limits from 48 to 160 MB, "
                  "20 MB target)"};
  // From 48 to 160 in steps of 8 makes 15 trials, counted in the loop header.
  for (long megabytes = 48; megabytes <= 160; megabytes += 8, ++trials) {
    WriteBytes(dir / "my.ini", old_bytes);
    WriteBytes(dir / "werte.ini", "[Net]\tPort\t80\r\n");
    // A completed run leaves a backup, which would break the check that a failing run made none.
    std::filesystem::remove(backup);
    std::string label = std::to_string(megabytes) + " MB";

    Finish finish =
        RunProgram({.arguments = {dir / "my.ini", dir / "werte.ini"},
                    .address_space_limit = megabytes << 20});

    // Signal 0 means that the program exited by itself. An abort or crash for lack of memory would
    // show here.
    EXPECT_EQ(0, finish.signal) << label;
    std::string after = ReadBytes(dir / "my.ini");
    if (finish.exit_code == 0) {
      ++completed;
      // Compared inside EXPECT_TRUE so that a failure does not print two texts of 20 MB.
      EXPECT_TRUE(after == new_bytes) << label;
      EXPECT_TRUE(ReadBytes(backup) == old_bytes) << label;
    } else {
      EXPECT_EQ(1, finish.exit_code) << label << finish.err;
      EXPECT_TRUE(after == old_bytes) << label;
      EXPECT_FALSE(testing_support::Exists(backup)) << label;
      // The output tells the two stops apart: the read error goes to standard output, while a
      // later stop must leave a message on standard error. The "/" binds tighter than "+", so the
      // path is built before the texts are joined.
      if (finish.out == "Datei " + dir / "my.ini" +
                            " kann nicht gelesen werden\n") {
        ++read_refused;
      } else {
        ++refused_later;
        EXPECT_NE("", finish.err) << label;
      }
    }
    if (after != old_bytes && after != new_bytes) lost += old_bytes.size();
    // The substr cuts the folder and its slash off the backup path, since Others compares bare
    // names.
    EXPECT_EQ(std::vector<std::string>{},
              Others(dir.path(), {"my.ini", "werte.ini", backup.substr(
                                                           dir.path().size() + 1)}))
        << label;
    row.seconds = std::max(row.seconds, finish.seconds);
    row.max_rss_kb = std::max(row.max_rss_kb, finish.max_rss_kb);
  }
  row.trials = trials;
  row.outcome = std::to_string(read_refused) + " read refused (\"kann nicht "
                "gelesen werden\"), " + std::to_string(refused_later) +
                " stopped later with the error box, " +
                std::to_string(completed) + " completed; old or new bytes";
  row.bytes_lost = lost;
  Record(row);
}

// Here the target is tiny and the change list long: 300000 new keys have to be held in memory at
// once, so it runs out while changes are applied and not while the target is read.
TEST(OutOfMemory, WhileApplyingChangesStopsWithAClearMessage) {
  if (ProgramSanitized()) {
    std::cout << "[ SKIPPED  ] the sanitizers cannot run under an address "
                 "space limit\n";
    return;
  }
  TempDir dir;
  std::string changes;
  for (int i = 0; i < 300000; ++i)
    changes += "[Net]\tkey" + std::to_string(i) + "\t" + std::to_string(i) +
               "\r\n";
  WriteBytes(dir / "my.ini", "[Net]\r\n");
  WriteBytes(dir / "werte.ini", changes);

  Finish finish = RunProgram({.arguments = {dir / "my.ini", dir / "werte.ini"},
                              .address_space_limit = 64 << 20});

  EXPECT_EQ(1, finish.exit_code);
  EXPECT_EQ("Zu wenig Arbeitsspeicher.\n", finish.err);
  // Only the start of the output is compared, because how many changes get listed before memory
  // ends is not fixed. The missing end mark shows that the run did not finish.
  EXPECT_EQ(0u, finish.out.rfind("Zeilen in my.ini = 1\n"
                                 "Zeilen in werte.ini = 300000\n\n", 0));
  EXPECT_EQ(std::string::npos, finish.out.find("-- Ende --"));
  EXPECT_EQ("[Net]\r\n", ReadBytes(dir / "my.ini"));
  EXPECT_EQ((std::vector<std::string>{"my.ini", "werte.ini"}), dir.Names());
  Record({"Memory runs out while 300 000 changes are applied (64 MB address "
          "space)",
          1, "error box \"Zu wenig Arbeitsspeicher.\"; old bytes kept", 0,
          finish.seconds, finish.max_rss_kb});
}

// Holds a lock on a file for as long as it lives, through an open file of
// its own, as another program would.
class HeldLock {
 public:
  // An flock lock belongs to the open file, so the one taken here conflicts with a lock the
  // program asks for through its own open. O_CLOEXEC keeps the descriptor out of programs started
  // meanwhile. LOCK_NB makes a lock that cannot be had fail the test at once instead of blocking
  // it.
  HeldLock(const std::string& path, int operation)
      : fd_(open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
    EXPECT_EQ(0, flock(fd_, operation | LOCK_NB)) << path;
  }
  // Closing the only descriptor of this open file also releases the lock.
  ~HeldLock() { close(fd_); }

 private:
  int fd_;
};

// Gives a file the mode for an ordinary user: as root, the file goes to the
// user nobody, who then runs the program (root is not stopped by modes).
void ForOrdinaryUser(const std::string& path, mode_t mode) {
  // Only root may give a file away. Without root the test's own user is already an ordinary one,
  // and the mode alone is enough.
  if (geteuid() == 0) {
    ASSERT_EQ(0, chown(path.c_str(), 65534, 65534)) << path;
  }
  ASSERT_EQ(0, chmod(path.c_str(), mode)) << path;
}

// Each case sets up one obstacle in a fresh folder, runs the program, removes the obstacle and
// then compares exit code, both outputs and all files with the table.
TEST(LockedOrNotWritable, NothingIsChangedAndTheReasonIsShown) {
  const std::string old_bytes = "[Net]\r\nPort=1\r\n";
  const std::string changes = "[Net]\tPort\t2\r\n";
  const std::string new_bytes = "[Net]\r\n# Port=1\r\nPort=2\r\n";
  const std::string backup_name = "my" + TodayStamp() + ".ini";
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
    const char* err;
    bool written;
  };
  // The expected output shows how far each run got. A refused target gives the open error alone; a
  // refused change list comes after the target's line count; a failed write comes after the listed
  // change and reports on standard error. "M:" marks a changed key, where an added one has "A:".
  static const Case kCases[] = {
      {"Target locked by another program (exclusive lock)",
       kTargetLockedForWriting, 1,
       "Datei @/my.ini kann nicht ge\xC3\xB6" "ffnet werden\n", "", false},
      {"Target being read by another program (shared lock)",
       kTargetLockedForReading, 1,
       "Datei @/my.ini kann nicht ge\xC3\xB6" "ffnet werden\n", "", false},
      {"Change list locked by another program (exclusive lock)",
       kChangeListLockedForWriting, 1,
       "Zeilen in my.ini = 2\nDatei @/werte.ini kann nicht ge\xC3\xB6"
       "ffnet werden\n",
       "", false},
      {"Target immutable (chattr +i)", kTargetImmutable, 1,
       "Zeilen in my.ini = 2\nZeilen in werte.ini = 1\n\nM: Port=2\n",
       "Datei @/my.ini kann nicht erstellt werden.\n", false},
      {"Target read-only (0444), run as an ordinary user", kTargetReadOnly, 1,
       "Zeilen in my.ini = 2\nZeilen in werte.ini = 1\n\nM: Port=2\n",
       "Datei @/my.ini kann nicht erstellt werden.\n", false},
      {"Target's folder read-only (0555), run as an ordinary user",
       kFolderReadOnly, 1,
       "Zeilen in my.ini = 2\nZeilen in werte.ini = 1\n\nM: Port=2\n",
       "Datei @/my.ini kann nicht erstellt werden.\n", false},
      {"Change list not readable (mode 0000)", kChangeListUnreadable,
       1,
       "Zeilen in my.ini = 2\nDatei @/werte.ini kann nicht ge\xC3\xB6"
       "ffnet werden\n",
       "", false},
      {"Backup name taken by a folder", kBackupNameIsAFolder, 0,
       "Zeilen in my.ini = 2\nZeilen in werte.ini = 1\n\nM: Port=2\n"
       "-- Ende --\n",
       "", true},
      {"Target's folder missing", kFolderMissing, 1,
       "Datei @/gone/my.ini kann nicht ge\xC3\xB6" "ffnet werden\n", "", false},
  };
  for (const Case& c : kCases) {
    TempDir dir;
    // Lets the user nobody pass through the outer folder to reach conf.
    ASSERT_EQ(0, chmod(dir.path().c_str(), 0755));
    std::string folder = dir / "conf";
    std::filesystem::create_directory(folder);
    std::string target = folder + "/my.ini";
    std::string change_list = folder + "/werte.ini";
    WriteBytes(target, old_bytes);
    WriteBytes(change_list, changes);
    Launch launch{{target, change_list}};
    // Lives until the end of the pass, so the lock is held during the whole run.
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
        // Not every file system supports the attribute. The continue leaves the switch and goes on
        // with the next case, without a run or a report row.
        if (!SetImmutable(target, true)) {
          std::cout << "[ SKIPPED  ] " << c.what
                    << ": this file system has no immutable attribute\n";
          continue;
        }
        break;
      case kTargetReadOnly:
        // The folder stays writable for the user, so a new file could be renamed over the target
        // in spite of its mode. The case expects the program to respect the read-only mode all the
        // same.
        ForOrdinaryUser(folder, 0755);
        ForOrdinaryUser(target, 0444);
        ForOrdinaryUser(change_list, 0444);
        launch.as_nobody = geteuid() == 0;
        break;
      case kFolderReadOnly:
        // The reverse case: both files are writable, but no new name can be made in the folder,
        // neither a temporary file nor a backup.
        ForOrdinaryUser(target, 0644);
        ForOrdinaryUser(change_list, 0644);
        ForOrdinaryUser(folder, 0555);
        launch.as_nobody = geteuid() == 0;
        break;
      case kChangeListUnreadable:
        ForOrdinaryUser(folder, 0755);
        ForOrdinaryUser(target, 0644);
        ASSERT_EQ(0, chmod(change_list.c_str(), 0));
        launch.as_nobody = geteuid() == 0;
        break;
      case kBackupNameIsAFolder:
        std::filesystem::create_directory(folder + "/" + backup_name);
        break;
      case kFolderMissing:
        // The usual target still exists in conf and is checked below as in the other cases, though
        // the program is given a different path.
        launch.arguments = {folder + "/gone/my.ini", change_list};
        break;
    }

    Finish finish = RunProgram(launch);

    // Undone before the checks, since an ordinary user could not read back a change list of mode
    // 0000, and an immutable file could not be deleted with its folder. This runs after every
    // case, whichever obstacle was set.
    SetImmutable(target, false);
    chmod(folder.c_str(), 0755);
    chmod(change_list.c_str(), 0644);
    // Puts the real folder in place of each "@": "Datei @/my.ini" becomes "Datei ", the folder and
    // "/my.ini". The folder path must hold no "@" itself, because each search starts again at the
    // front.
    auto with_folder = [&](std::string text) {
      for (size_t at; (at = text.find('@')) != std::string::npos;)
        text.replace(at, 1, folder);
      return text;
    };
    EXPECT_EQ(c.exit_code, finish.exit_code) << c.what;
    EXPECT_EQ(with_folder(c.out), finish.out) << c.what;
    EXPECT_EQ(with_folder(c.err), finish.err) << c.what;
    std::string after = ReadBytes(target);
    EXPECT_EQ(c.written ? new_bytes : old_bytes, after) << c.what;
    EXPECT_EQ(changes, ReadBytes(change_list)) << c.what;
    std::vector<std::string> expected_names = {"my.ini", "werte.ini"};
    // Only here may the backup name exist, and it must still be the empty folder made above. In
    // the other cases a backup would show up as an unexpected name, even in those that fail late.
    if (c.setup == kBackupNameIsAFolder) {
      expected_names.push_back(backup_name);
      EXPECT_TRUE(std::filesystem::is_empty(folder + "/" + backup_name));
    }
    EXPECT_EQ(std::vector<std::string>{}, Others(folder, expected_names))
        << c.what;
    bool kept = after == old_bytes || after == new_bytes;
    // The outcome text follows from the table: a message on standard error means the create error,
    // and an empty one with exit code 1 the open error.
    Record({c.what, 1,
            std::string(c.exit_code == 0 ? "completed, new bytes"
                        : c.err[0] != '\0' ? "create error, old bytes kept"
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
    // Each kind is tried in both places, as the target and as the change list.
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
          // This path lies outside the test folder and exists already. Reading it never reaches an
          // end, so a program that tried to read it whole would not stop.
          special = "/dev/zero";
          break;
        case kSocket: {
          socket_fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
          struct sockaddr_un address = {};
          address.sun_family = AF_UNIX;
          // The path must be shorter than the field: copy writes no terminating zero, and the
          // zeroed struct supplies it only if a byte is left over. The bind then creates the
          // socket file.
          ASSERT_LT(special.size(), sizeof address.sun_path);
          special.copy(address.sun_path, special.size());
          ASSERT_EQ(0, bind(socket_fd,
                            reinterpret_cast<struct sockaddr*>(&address),
                            sizeof address));
          break;
        }
        case kDanglingLink:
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
      bool watched = c.kind == kFifo || c.kind == kFolder;
      if (watched) {
        // Added only after the special file is made, so that the setup itself causes no event.
        ASSERT_GE(inotify_add_watch(watch, special.c_str(), IN_OPEN), 0);
      }

      Finish finish = RunProgram(
          {.arguments = {as_target ? special : dir / "my.ini",
                         as_target ? dir / "werte.ini" : special},
           .hang_seconds = 60});

      char event[4096];
      // The watch does not block, so read gives -1 when nothing was opened and a positive count
      // when an event waits. For kinds that are not watched it has nothing to report, and the
      // check passes.
      EXPECT_GE(0, read(watch, event, sizeof event)) << label << " was opened";
      close(watch);
      if (socket_fd >= 0) close(socket_fd);
      EXPECT_FALSE(finish.hung) << label;
      EXPECT_EQ(1, finish.exit_code) << label;
      // As a change list the special path comes second, so the target has been read and its two
      // lines counted before the refusal.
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

// Starts two runs on one file at the same time, each adding a different key. Either both keys end
// up in the file or a run is refused; a run that reports success while its key is missing would be
// a lost update.
TEST(TwoRunsAtOnce, LoseNoUpdate) {
  TempDir dir;
  WriteBytes(dir / "a.txt", "[Net]\tFirst\t1\r\n");
  WriteBytes(dir / "b.txt", "[Net]\tSecond\t2\r\n");
  const int rounds = Trials(10);
  int both = 0, one_refused = 0;
  std::uint64_t lost = 0;
  Row row{.what = "Two runs started at once on one file, each adding a key"};
  for (int round = 0; round < rounds; ++round) {
    WriteBytes(dir / "my.ini", ManyLines(20000));
    Finish finishes[2];
    // RunProgram returns only when its program has ended, so a second process is needed to have
    // two at once. The child passes back nothing but the exit code.
    pid_t pid = fork();
    if (pid == 0) {
      Finish first = RunProgram({{dir / "my.ini", dir / "a.txt"}});
      // _exit skips destructors and exit handlers, so the child does not clean up the TempDir that
      // the parent is still using.
      _exit(first.exit_code);
    }
    finishes[1] = RunProgram({{dir / "my.ini", dir / "b.txt"}});
    int status = 0;
    waitpid(pid, &status, 0);
    // -1 stands for a child that did not exit normally, and fails the check for 0 or 1 below.
    finishes[0].exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::string after = ReadBytes(dir / "my.ini");
    // The line ends on both sides make sure that a whole line is found and not a part of a longer
    // one.
    bool first_in = after.find("\r\nFirst=1\r\n") != std::string::npos;
    bool second_in = after.find("\r\nSecond=2\r\n") != std::string::npos;
    std::string label = "round " + std::to_string(round);
    EXPECT_TRUE(finishes[0].exit_code == 0 || finishes[0].exit_code == 1)
        << label;
    EXPECT_TRUE(finishes[1].exit_code == 0 || finishes[1].exit_code == 1)
        << label;
    // Every run that reported success has its key in the file.
    EXPECT_EQ(finishes[0].exit_code == 0, first_in) << label;
    EXPECT_EQ(finishes[1].exit_code == 0, second_in) << label;
    if ((finishes[0].exit_code == 0 && !first_in) ||
        (finishes[1].exit_code == 0 && !second_in))
      lost += after.size();
    if (first_in && second_in) ++both;
    else ++one_refused;
    // Removed so that every round starts without a backup, like the first.
    std::filesystem::remove(dir / ("my" + TodayStamp() + ".ini"));
    // Time and memory come from the second run only, as the figures of the first stay in the child
    // process.
    row.seconds = std::max(row.seconds, finishes[1].seconds);
    row.max_rss_kb = std::max(row.max_rss_kb, finishes[1].max_rss_kb);
  }
  row.trials = rounds;
  row.outcome = std::to_string(both) + " times both keys written, " +
                std::to_string(one_refused) +
                " times one run refused with the open error; no update lost";
  row.bytes_lost = lost;
  Record(row);
}

}  // namespace
}  // namespace reliability
