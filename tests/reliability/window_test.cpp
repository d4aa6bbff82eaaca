// The same bad input through the program's window (under Xvfb): an
// automatic run completes and ends the program however long its log, and
// paths holding characters the window treats specially change nothing.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>

#include "tests/reliability/names.h"
#include "tests/reliability/report.h"

namespace reliability {
namespace {

TEST(Window, AutomaticRunOnBadInputCompletesAndEnds) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no display";
  struct Case {
    const char* what;
    const char* folder;
    std::function<std::string()> target;
    std::function<std::string()> changes;
    std::function<std::string()> written;  // the new target; null: unchanged
  };
  const Case kCases[] = {
      {"Window: a change list adding 100 000 keys (a log of 100 000 lines)",
       "conf", [] { return "[Net]\r\n"; },
       [] {
         std::string text;
         for (int i = 0; i < 100000; ++i)
           text += "[Net]\tkey" + std::to_string(i) + "\t" +
                   std::to_string(i) + "\r\n";
         return text;
       },
       [] {
         std::string text = "[Net]\r\n";
         for (int i = 99999; i >= 0; --i)
           text += "key" + std::to_string(i) + "=" + std::to_string(i) + "\r\n";
         return text;
       }},
      {"Window: binary garbage (1 MB) as change list", "conf",
       [] { return "[Net]\r\nPort=1\r\n"; },
       [] {
         std::mt19937 random(20261215);
         std::string text(1 << 20, '\0');
         for (char& c : text) c = static_cast<char>(random() % 255 + 1);
         return text;
       },
       nullptr},
      {"Window: a single line of 100 MB", "conf",
       [] { return "[Net] # " + std::string(100 << 20, 'x'); },
       [] { return "[Net]\tPort\t80\r\n"; },
       // No break at all: written with LF.
       [] {
         return "[Net] # " + std::string(100 << 20, 'x') + "\nPort=80\n";
       }},
      {"Window: a path holding blanks, &, %s, %n, quotes and a line break",
       "a b & %s%n \"q\" 'q'\nx", [] { return "[Net]\r\n"; },
       [] { return "[Net]\tPort\t80\r\n"; },
       [] { return "[Net]\r\nPort=80\r\n"; }},
  };
  for (const Case& c : kCases) {
    TempDir dir;
    std::string folder = dir / c.folder;
    std::filesystem::create_directory(folder);
    const std::string old_bytes = c.target();
    WriteBytes(folder + "/my.ini", old_bytes);
    WriteBytes(folder + "/werte.ini", c.changes());

    Finish finish = RunProgram({.arguments = {folder + "/my.ini",
                                              folder + "/werte.ini"},
                                .hang_seconds = 120,
                                .with_display = true});

    std::string backup = folder + "/my" + TodayStamp() + ".ini";
    EXPECT_FALSE(finish.hung) << c.what;
    EXPECT_EQ(0, finish.exit_code) << c.what << finish.err;
    EXPECT_EQ(0u, finish.out.rfind("Zeilen in my.ini = ", 0)) << c.what;
    EXPECT_EQ("-- Ende --\n", finish.out.substr(finish.out.size() - 11))
        << c.what;
    std::string after = ReadBytes(folder + "/my.ini");
    bool kept = c.written ? after == c.written() && ReadBytes(backup) == old_bytes
                          : after == old_bytes &&
                                !testing_support::Exists(backup);
    EXPECT_TRUE(kept) << c.what;
    Record({c.what, 1,
            finish.hung ? "HUNG"
                        : "completed and ended the program; old bytes in the "
                          "backup when written",
            kept ? 0 : old_bytes.size(), finish.seconds, finish.max_rss_kb});
  }
}

}  // namespace
}  // namespace reliability
