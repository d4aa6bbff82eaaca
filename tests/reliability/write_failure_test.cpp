// Writes that cannot be completed: the disk full, a file size limit, memory
// running out. The run stops with its message, the target keeps its old
// bytes, an existing backup is unchanged, and no temporary file is left.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/reliability/files.h"
#include "tests/reliability/names.h"
#include "tests/reliability/report.h"

namespace reliability {
namespace {

// Uses a 1 MB tmpfs where mounting is permitted and a file size limit otherwise. Both make the
// write of the new file fail midway, and apart from the system's error text the expectations are
// the same. It runs once without and once with an earlier backup.
TEST(DiskFull, WriteFailsAndTargetAndBackupKeepTheirBytes) {
  TempDir dir;
  // Declared after `dir`, so it is destroyed first: the file system is detached before the
  // temporary folder around it goes away.
  SmallDisk disk(dir / "disk", "1m");
  const std::string old_bytes = ManyLines(10000);  // 310 KB
  const std::string changes = "[Net]\tPort\t8080\r\n";
  const std::string earlier_backup = "[Net]\r\nPort=1\r\n";
  const std::string backup_name = "my" + TodayStamp() + ".ini";
  std::string folder = dir / "disk";
  Launch launch{{folder + "/my.ini", folder + "/werte.ini"}};
  // The target takes 320007 bytes and the filler 1048576 - 320007 - 160000 = 568569, so at most
  // 160000 bytes stay free, while the new file needs about 320000.
  if (disk.mounted()) {
    // What is left free is less than the new file needs.
    WriteBytes(folder + "/filler",
               std::string(1024 * 1024 - old_bytes.size() - 160000, 'x'));
  } else {
    std::cout << "[ SKIPPED  ] mounting a small file system is not permitted "
                 "here; a file size limit stands in for the full disk\n";
    // Also below the roughly 320000 bytes of the new file, so the write breaks off here too.
    launch.file_size_limit = 200000;
  }
  Row row{.what = disk.mounted() ? "Disk full while writing (1 MB tmpfs)"
                                 : "Disk full while writing (file size limit)"};
  // The order matters: the backup written in the second pass stays in the folder, so the pass that
  // expects none has to come first.
  for (bool had_backup : {false, true}) {
    WriteBytes(folder + "/my.ini", old_bytes);
    WriteBytes(folder + "/werte.ini", changes);
    if (had_backup) WriteBytes(folder + "/" + backup_name, earlier_backup);

    Finish finish = RunProgram(launch);

    EXPECT_EQ(1, finish.exit_code) << finish.out;
    // The middle part is the system's own text for the error, which differs between a full disk
    // and an exceeded size limit.
    EXPECT_EQ("zeilomat: " + folder + "/my.ini: " +
                  (disk.mounted() ? "No space left on device"
                                  : "File too large") +
                  "\nStream-Write-Fehler.\n",
              finish.err);
    EXPECT_EQ(old_bytes, ReadBytes(folder + "/my.ini"));
    if (had_backup)
      EXPECT_EQ(earlier_backup, ReadBytes(folder + "/" + backup_name));
    else
      EXPECT_FALSE(Exists(folder + "/" + backup_name));
    // The filler may be listed even when it was not written, since only unexpected names are
    // reported, not missing ones.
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

// The new file would have 320018 bytes, more than three times the limit. Unlike the test with the
// full disk, this one also checks the log.
TEST(FileSizeLimit, WriteFailsAndTargetKeepsItsBytes) {
  TempDir dir;
  const std::string old_bytes = ManyLines(10000);
  WriteBytes(dir / "my.ini", old_bytes);
  WriteBytes(dir / "werte.ini", "[Net]\tPort\t8080\r\n");

  Finish finish = RunProgram({.arguments = {dir / "my.ini", dir / "werte.ini"},
                              .file_size_limit = 100000});

  EXPECT_EQ(1, finish.exit_code);
  // The change is already logged when the write fails, but the closing "-- Ende --" must be
  // missing. The 10001 lines are the header and 10000 keys.
  EXPECT_EQ("Zeilen in my.ini = 10001\nZeilen in werte.ini = 1\n\n"
            "A: Port=8080\n",
            finish.out);
  EXPECT_EQ("zeilomat: " + (dir / "my.ini") +
                ": File too large\nStream-Write-Fehler.\n",
            finish.err);
  EXPECT_EQ(old_bytes, ReadBytes(dir / "my.ini"));
  // Just the two inputs remain, so neither a backup nor a temporary file was left.
  EXPECT_EQ((std::vector<std::string>{"my.ini", "werte.ini"}), dir.Names());
  Record({"File size limit below the new file's size", 1,
          "Stream-Write-Fehler; old bytes kept, no backup, no temporary file",
          0, finish.seconds, finish.max_rss_kb});
}

TEST(OutOfMemory, StopsWithAMessageAndLeavesOldOrNewBytes) {
  if (ProgramSanitized()) {
    std::cout << "[ SKIPPED  ] the sanitizers cannot run under an address "
                 "space limit\n";
    return;
  }
  TempDir dir;
  const std::string old_bytes = "[Net] # " + std::string(20 << 20, 'x');
  // A text without a break is written with LF.
  const std::string new_bytes = old_bytes + "\nPort=80\n";
  const std::string backup = dir / ("my" + TodayStamp() + ".ini");
  int read_refused = 0, refused_later = 0, completed = 0, trials = 0;
  std::uint64_t lost = 0;
  // The limits run from one at which the target cannot even be read to
  // ones at which the run completes, through the few where memory runs out
  // after the read.
  Row row{.what = "Memory runs out (address space limits from 20 to 48 MB, "
                  "20 MB target)"};
  for (long megabytes = 20; megabytes <= 48; megabytes += 2, ++trials) {
    WriteBytes(dir / "my.ini", old_bytes);
    WriteBytes(dir / "werte.ini", "[Net]\tPort\t80\r\n");
    std::filesystem::remove(backup);
    std::string label = std::to_string(megabytes) + " MB";

    Finish finish =
        RunProgram({.arguments = {dir / "my.ini", dir / "werte.ini"},
                    .address_space_limit = megabytes << 20});

    EXPECT_EQ(0, finish.signal) << label;
    std::string after = ReadBytes(dir / "my.ini");
    if (finish.exit_code == 0) {
      ++completed;
      EXPECT_TRUE(SameBytes(new_bytes, after)) << label;
      EXPECT_TRUE(SameBytes(old_bytes, ReadBytes(backup))) << label;
    } else {
      EXPECT_EQ(1, finish.exit_code) << label << finish.err;
      EXPECT_TRUE(SameBytes(old_bytes, after)) << label;
      EXPECT_FALSE(testing_support::Exists(backup)) << label;
      if (finish.out == "Datei " + dir / "my.ini" +
                            " kann nicht gelesen werden\n") {
        ++read_refused;
      } else {
        ++refused_later;
        EXPECT_NE("", finish.err) << label;
      }
    }
    if (after != old_bytes && after != new_bytes) lost += old_bytes.size();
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

// Here the target is tiny and the change list of about 7 MB still fits in memory; it is applying
// the 300000 changes that exceeds 64 MB.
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
  EXPECT_EQ("zeilomat: " + (dir / "my.ini") +
                ": Cannot allocate memory\nZu wenig Arbeitsspeicher.\n",
            finish.err);
  // Both line counts must be printed, which shows that reading succeeded and memory ran out only
  // afterwards.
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

}  // namespace
}  // namespace reliability
