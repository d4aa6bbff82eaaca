// Bad input through the real program: garbage, huge lines, huge line counts,
// bytes that are not UTF-8, NUL bytes, and paths holding characters that
// mean something elsewhere. Each gets the behaviour the program promises, in
// bounded time, and nothing is lost: a rewritten target's old bytes are in
// the backup.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <thread>

#include "tests/reliability/files.h"
#include "tests/reliability/names.h"
#include "tests/reliability/report.h"

namespace reliability {
namespace {

std::string Repeat(const std::string& piece, size_t times) {
  std::string text;
  text.reserve(piece.size() * times);
  for (size_t i = 0; i < times; ++i) text += piece;
  return text;
}

// `size` pseudo-random bytes from 0x01 to 0xFF, the same every time.
std::string Garbage(size_t size) {
  std::mt19937 random(20261215);
  std::uniform_int_distribution<int> byte(1, 255);
  std::string text(size, '\0');
  for (char& c : text) c = static_cast<char>(byte(random));
  return text;
}

std::string Counts(size_t target_lines, size_t change_lines) {
  return "Zeilen in my.ini = " + std::to_string(target_lines) +
         "\nZeilen in werte.ini = " + std::to_string(change_lines) + "\n\n";
}

TEST(BadInput, GetsItsBehaviourInBoundedTime) {
  struct Case {
    const char* what;
    std::function<std::string()> target;
    std::function<std::string()> changes;
    std::function<std::string()> out;      // standard output, whole
    std::function<std::string()> written;  // the new target; null: unchanged
    // Standard error: the warnings of records that cannot do what they
    // say, each without "zeilomat: <change list>:" (empty for none), or
    // any number of them, as garbage as change list gives.
    std::vector<std::string> warned = {};
    bool warns_any = false;
  };
  const std::string garbage = Garbage(1 << 20);
  const Case kCases[] = {
      {"Binary garbage as target (1 MB)", [&] { return garbage; },
       [] { return "[Net]\tPort\t80\r\n"; },
       [&] { return Counts(LineCount(garbage), 1) + "-- Ende --\n"; },
       nullptr, {"1: der Anker \"[Net]\" steht in keiner Zeile; die Zeile "
                 "\xC3\xA4ndert nichts"}},
      {"Binary garbage as change list (1 MB)",
       [] { return "[Net]\r\nPort=1\r\n"; }, [&] { return garbage; },
       [&] { return Counts(2, LineCount(garbage)) + "-- Ende --\n"; },
       nullptr, {}, true},
      {"A single line of 100 MB",
       [] { return "[Net] # " + std::string(100 << 20, 'x'); },
       [] { return "[Net]\tPort\t80\r\n"; },
       [] { return Counts(1, 1) + "A: Port=80\n-- Ende --\n"; },
       // No break at all: written with LF.
       [] { return "[Net] # " + std::string(100 << 20, 'x') + "\nPort=80\n"; }},
      {"Ten million empty lines",
       [] { return "[Net]\r\n" + Repeat("\r\n", 10000000); },
       [] { return "[Net]\tPort\t80\r\n"; },
       [] { return Counts(10000001, 1) + "A: Port=80\n-- Ende --\n"; },
       [] { return "[Net]\r\nPort=80\r\n" + Repeat("\r\n", 10000000); }},
      {"A change list of a million lines",
       [] { return "[Net]\r\nPort=80\r\n"; },
       [] { return Repeat("[Net]\tPort\t80\r\n", 1000000); },
       [] { return Counts(2, 1000000) + "-- Ende --\n"; }, nullptr},
      {"Invalid UTF-8 and Windows-1252 bytes",
       [] { return "[N\xE4t]\r\nK\xC3\x28=1\r\n"; },
       [] { return "[N\xE4t]\tK\xC3\x28\t\xFF\xFE\x80\r\n[N\xE4t]\tNeu\t\xE4\xF6\xFC"; },
       // The log on standard output is UTF-8: bytes that are not UTF-8 are
       // shown as Windows-1252; the file keeps its bytes.
       [] {
         return Counts(2, 2) +
                "M: K\xC3\x83(=\xC3\xBF\xC3\xBE\xE2\x82\xAC\n"
                "A: Neu=\xC3\xA4\xC3\xB6\xC3\xBC\n-- Ende --\n";
       },
       [] {
         return "[N\xE4t]\r\nNeu=\xE4\xF6\xFC\r\n# K\xC3\x28=1\r\n"
                "K\xC3\x28=\xFF\xFE\x80\r\n";
       }},
      {"Empty target and empty change list", [] { return ""; },
       [] { return ""; }, [] { return Counts(0, 0) + "-- Ende --\n"; },
       nullptr},
  };
  for (const Case& c : kCases) {
    TempDir dir;
    const std::string old_bytes = c.target();
    WriteBytes(dir / "my.ini", old_bytes);
    WriteBytes(dir / "werte.ini", c.changes());

    Finish finish = RunProgram({{dir / "my.ini", dir / "werte.ini"}});

    std::string backup = dir / ("my" + TodayStamp() + ".ini");
    EXPECT_FALSE(finish.hung) << c.what;
    EXPECT_EQ(0, finish.exit_code) << c.what << finish.err;
    std::string warned;
    for (const std::string& warning : c.warned)
      warned += "zeilomat: " + (dir / "werte.ini") + ":" + warning + "\n";
    if (c.warns_any) {
      warned = finish.err;
      for (size_t at = 0; at < warned.size(); at = warned.find('\n', at) + 1)
        EXPECT_EQ(at, warned.find("zeilomat: " + (dir / "werte.ini") + ":", at))
            << c.what;
    }
    EXPECT_EQ(warned, finish.err) << c.what;
    EXPECT_TRUE(SameBytes(c.out(), finish.out)) << c.what;
    std::string after = ReadBytes(dir / "my.ini");
    std::uint64_t lost = 0;
    if (c.written) {
      EXPECT_TRUE(SameBytes(c.written(), after)) << c.what;
      EXPECT_TRUE(SameBytes(old_bytes, ReadBytes(backup))) << c.what;
      if (ReadBytes(backup) != old_bytes) lost = old_bytes.size();
    } else {
      EXPECT_TRUE(SameBytes(old_bytes, after)) << c.what;
      EXPECT_FALSE(Exists(backup)) << c.what;
      if (after != old_bytes) lost = old_bytes.size();
    }
    EXPECT_EQ(2u + (c.written ? 1 : 0), dir.Names().size()) << c.what;
    Record({c.what, 1,
            finish.hung ? "HUNG"
            : c.written ? "completed; written, old bytes in the backup"
                        : "completed; nothing to write, target untouched",
            lost, finish.seconds, finish.max_rss_kb});
  }
}

TEST(BadInput, PathsAreTakenAsTheyStand) {
  struct Case {
    const char* what;
    const char* folder;
    const char* name;
    const char* backup_name;
  };
  static const Case kCases[] = {
      {"Path holding blanks", "a b", "my file.ini", "my file_@.ini"},
      {"Path holding %s and %n", "%s%n%x", "%s%n%p.ini", "%s%n%p_@.ini"},
      {"Path holding &", "R&D", "a&b.ini", "a&b_@.ini"},
      {"Path holding quotes", "\"q\"", "'it''s'.ini", "'it''s'_@.ini"},
      {"Path holding a line break", "line\nbreak", "my\nfile.ini",
       "my\nfile_@.ini"},
      {"Path with a leading -", "-t", "-my.ini", "-my_@.ini"},
      {"Target name of 240 bytes", "long", nullptr, nullptr},
  };
  for (const Case& c : kCases) {
    TempDir dir;
    std::string folder = dir / c.folder;
    std::filesystem::create_directory(folder);
    std::string name = c.name != nullptr ? c.name : std::string(236, 'n') + ".ini";
    std::string backup_name =
        c.backup_name != nullptr ? c.backup_name
                                 : std::string(236, 'n') + "_@.ini";
    backup_name.replace(backup_name.find("_@"), 2, TodayStamp());
    std::string target = folder + "/" + name;
    std::string missing = folder + "/" + name + ".missing";
    // On standard output a message stays on one line.
    std::string shown_missing;
    for (char ch : missing)
      shown_missing += ch == '\n' ? std::string("\\n") : std::string(1, ch);
    WriteBytes(target, "[Net]\r\n");
    WriteBytes(folder + "/werte.ini", "[Net]\tPort\t80\r\n");

    // Relative paths from the folder itself, so that an argument can begin
    // with the very character the path holds.
    Finish finish = RunProgram({.arguments = {name, "werte.ini"},
                                .directory = folder});
    Finish refused = RunProgram({.arguments = {target, missing}});

    EXPECT_EQ(0, finish.exit_code) << c.what << finish.err;
    EXPECT_EQ(Counts(1, 1) + "A: Port=80\n-- Ende --\n", finish.out) << c.what;
    EXPECT_EQ("[Net]\r\nPort=80\r\n", ReadBytes(target)) << c.what;
    EXPECT_EQ("[Net]\r\n", ReadBytes(folder + "/" + backup_name)) << c.what;
    EXPECT_EQ(1, refused.exit_code) << c.what;
    EXPECT_EQ("Zeilen in my.ini = 2\nDatei " + shown_missing +
                  " kann nicht ge\xC3\xB6" "ffnet werden\n",
              refused.out)
        << c.what;
    Record({c.what, 2,
            "completed with the backup beside it; a missing file's message "
            "shows the path as it stands",
            0, finish.seconds, finish.max_rss_kb});
  }
}

TEST(BadInput, RelativePathsFromARemovedFolderNameNoFile) {
  TempDir dir;
  std::filesystem::create_directory(dir / "gone");
  WriteBytes(dir / "my.ini", "[Net]\r\n");
  WriteBytes(dir / "werte.ini", "[Net]\tPort\t80\r\n");

  // Without a current folder to start from, "my.ini" is no path at all:
  // never the one in "/".
  Finish finish = RunProgram({.arguments = {"my.ini", "werte.ini"},
                              .directory = dir / "gone",
                              .directory_removed = true});

  EXPECT_EQ(1, finish.exit_code) << finish.err;
  EXPECT_EQ("Datei  kann nicht ge\xC3\xB6" "ffnet werden\n", finish.out);
  EXPECT_EQ("[Net]\r\n", ReadBytes(dir / "my.ini"));
  EXPECT_EQ((std::vector<std::string>{"my.ini", "werte.ini"}), dir.Names());
  Record({"Relative paths, started in a folder that was removed", 1,
          "the open error for an empty path; nothing opened or written", 0,
          finish.seconds, finish.max_rss_kb});
}

TEST(BadInput, OverLongArgumentIsRefusedWithAMessage) {
  TempDir dir;
  WriteBytes(dir / "werte.ini", "[Net]\tPort\t80\r\n");

  Finish finish = RunProgram(
      {.arguments = {std::string(5000, 'x'), dir / "werte.ini"}});

  // As with wrong syntax: no run.
  EXPECT_EQ(2, finish.exit_code);
  EXPECT_EQ("Argument 1 ist zu lang: ein Pfad darf h\xC3\xB6" "chstens 4095 "
            "Byte lang sein\n",
            finish.out);
  EXPECT_EQ("Aufruf: zeilomat MY.INI WERTE.INI [-t]\n", finish.err);
  EXPECT_EQ((std::vector<std::string>{"werte.ini"}), dir.Names());
  Record({"An argument of 5000 bytes", 1,
          "refused with a message, as wrong syntax; nothing opened or written",
          0, finish.seconds, finish.max_rss_kb});
}

}  // namespace
}  // namespace reliability

namespace reliability {
namespace {

// The most a run on a few lines may take, whatever size its file claims:
// the program itself and a read of a few MiB.
constexpr long kSmallRunKb = 100 * 1024;

// A target of a few lines, then a hole of 2 GiB: its first NUL, at the
// hole's start, makes it no text. The read stops at the piece that holds
// it, so the refusal takes the memory of a few lines.
TEST(BadInput, SparseTargetIsRefusedAtItsFirstNul) {
  TempDir dir;
  std::string target = dir / "my.ini";
  WriteBytes(target, "[Net]\r\nPort=1\r\n");
  WriteBytes(dir / "werte.ini", "[Net]\tPort\t2\r\n");
  constexpr off_t kClaimed = off_t{2} << 30;
  ASSERT_EQ(0, truncate(target.c_str(), kClaimed));

  Finish finish = RunProgram({{target, dir / "werte.ini"}});

  EXPECT_EQ(1, finish.exit_code) << finish.out << finish.err;
  EXPECT_EQ("Datei " + target + " kann nicht gelesen werden\n", finish.out);
  EXPECT_EQ("zeilomat: " + target +
                ": ein NUL-Byte an Stelle 15 (ab 0 gez\xC3\xA4hlt): keine "
                "Textdatei\n",
            finish.err);
  struct stat status = {};
  ASSERT_EQ(0, stat(target.c_str(), &status));
  EXPECT_EQ(kClaimed, status.st_size);
  EXPECT_EQ((std::vector<std::string>{"my.ini", "werte.ini"}), dir.Names());
  EXPECT_LT(finish.max_rss_kb, kSmallRunKb);
  Record({"Target of 2 GiB, all but its first line a hole (sparse)", 1,
          finish.max_rss_kb < kSmallRunKb
              ? "refused at its first NUL, in little memory; untouched"
              : "MEMORY FOLLOWED THE CLAIMED SIZE",
          0, finish.seconds, finish.max_rss_kb});
}

// Another program keeps appending to the target while the run, held a
// moment at every read, reads it. The read stops a fixed margin past the
// size the file had when locked: the run ends, in little memory.
TEST(BadInput, TargetBeingAppendedToIsReadToABound) {
  const std::string strace = "/usr/bin/strace";
  if (access(strace.c_str(), X_OK) != 0) GTEST_SKIP() << "strace is not installed";
  TempDir dir;
  std::string target = dir / "my.ini";
  WriteBytes(target, "[Net]\r\nPort=1\r\n");
  WriteBytes(dir / "werte.ini", "[Net]\tPort\t2\r\n");
  std::atomic<bool> stop(false);
  std::thread appender([&] {
    int fd = open(target.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    // From the moment the run holds the target; at most 1 GiB.
    for (;;) {
      int probe = open(target.c_str(), O_RDONLY | O_CLOEXEC);
      bool held = flock(probe, LOCK_SH | LOCK_NB) != 0;
      close(probe);
      if (held || stop) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const std::string block = Repeat("key=some value\r\n", 1 << 16);
    for (size_t written = 0; !stop && written < (size_t{1} << 30);
         written += block.size()) {
      if (write(fd, block.data(), block.size()) < 0) break;
    }
    close(fd);
  });

  Finish finish = RunProgram(
      {.arguments = {target, dir / "werte.ini"},
       .hang_seconds = 120,
       .wrapper = {strace, "-f", "-o", "/dev/null", "-e", "trace=pread64",
                   "-e", "inject=pread64:delay_enter=100000"}});
  stop = true;
  appender.join();

  EXPECT_FALSE(finish.hung);
  EXPECT_NE(-1, finish.exit_code) << finish.out << finish.err;
  EXPECT_LT(finish.max_rss_kb, kSmallRunKb);
  Record({"Target that another program keeps appending to", 1,
          finish.max_rss_kb < kSmallRunKb && !finish.hung
              ? std::string("the read stops past the size at lock; ") +
                    (finish.exit_code == 1 ? "the read error" : "written")
              : "MEMORY FOLLOWED THE GROWING FILE",
          0, finish.seconds, finish.max_rss_kb});
}

}  // namespace
}  // namespace reliability
