// The real program on real configuration files, then the real program that
// reads each of them: PHP's conf.d, MariaDB's !includedir, a .desktop
// file, a file a shell sources, Samba's smb.conf, git's configuration and
// Python's configparser. Each must see the new value, and only it: the
// backup beside the file is not read as configuration, and the line ends
// are the file's own. Files with CR LF, mixed breaks and a byte-order mark
// keep their breaks as the program's rule says, byte for byte.

#include <stdio.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/program.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::Finish;
using testing_support::ReadBytes;
using testing_support::RunProgram;
using testing_support::TempDir;
using testing_support::TodayStamp;
using testing_support::WriteBytes;

// `text` with each "@" replaced by `folder`.
std::string InFolder(std::string text, const std::string& folder) {
  for (size_t at = text.find('@'); at != std::string::npos;
       at = text.find('@', at + folder.size()))
    text.replace(at, 1, folder);
  return text;
}

// What the shell command prints on standard output and error, and then
// "exit N".
std::string Said(const std::string& command) {
  std::string said;
  FILE* pipe = popen(("(" + command + ") 2>&1").c_str(), "r");
  if (pipe == nullptr) return "no shell";
  char block[4096];
  size_t got;
  while ((got = fread(block, 1, sizeof block, pipe)) > 0) said.append(block, got);
  int status = pclose(pipe);
  return said + "exit " +
         std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
}

struct Job {
  const char* what;
  // Files to write first, each a path below the folder and its bytes.
  std::vector<std::pair<std::string, std::string>> files;
  std::string target;   // below the folder
  // Symbolic links to make after the files: each a path below the folder
  // and what it points to.
  std::vector<std::pair<std::string, std::string>> links;
  std::string changes;  // the change list
  std::string written;  // the target's bytes afterwards
  std::string reader;   // the shell command that reads it ("@": the folder)
  std::string read;     // what it says, "exit N" at the end
};

const std::string kMark = "\xEF\xBB\xBF";

const std::vector<Job>& Jobs() {
  static const std::vector<Job> jobs = {
      {"PHP reads every *.ini of conf.d, the backup not",
       {{"conf.d/20-mem.ini", "; memory\nmemory_limit=100M\n"}},
       "conf.d/20-mem.ini",
       {},
       "memory_limit\tmemory_limit\t512M\n",
       "; memory\n# memory_limit=100M\nmemory_limit=512M\n",
       "PHP_INI_SCAN_DIR=@/conf.d php -c /dev/null -r "
       "'echo ini_get(\"memory_limit\"), \"\\n\";'",
       "512M\nexit 0"},
      {"PHP's conf.d as Debian has it, a link into mods-available",
       {{"mods-available/mem.ini", "memory_limit=100M\n"},
        {"conf.d/10-other.ini", "; nothing\n"}},
       "conf.d/20-mem.ini",
       {{"conf.d/20-mem.ini", "../mods-available/mem.ini"}},
       "memory_limit\tmemory_limit\t512M\n",
       "# memory_limit=100M\nmemory_limit=512M\n",
       "PHP_INI_SCAN_DIR=@/conf.d php -c /dev/null -r "
       "'echo ini_get(\"memory_limit\"), \"\\n\";'",
       "512M\nexit 0"},
      {"MariaDB reads every *.cnf of its !includedir, the backup not",
       {{"my.cnf", "[mysqld]\n!includedir @/mariadb.conf.d\n"},
        {"mariadb.conf.d/50-server.cnf",
         "[mysqld]\nbind-address = 127.0.0.1\nport = 3306\n"}},
       "mariadb.conf.d/50-server.cnf",
       {},
       "[mysqld]\tbind-address\t0.0.0.0\n",
       "[mysqld]\n# bind-address = 127.0.0.1\nbind-address =0.0.0.0\n"
       "port = 3306\n",
       "mariadbd --defaults-file=@/my.cnf --print-defaults",
       "mariadbd would have been started with the following arguments:\n"
       "--bind-address=0.0.0.0 --port=3306 \nexit 0"},
      {"a .desktop file stays valid",
       {{"app.desktop",
         "[Desktop Entry]\nType=Application\nName=App\nExec=app\n"}},
       "app.desktop",
       {},
       "[Desktop Entry]\tName\tNew App\n",
       "[Desktop Entry]\nType=Application\n# Name=App\nName=New App\n"
       "Exec=app\n",
       "desktop-file-validate @/app.desktop",
       "exit 0"},
      {"a shell sources the new value without a CR",
       {{"default/zeilomat-app", "# defaults\nENABLED=no\nLEVEL=1\n"}},
       "default/zeilomat-app",
       {},
       "ENABLED\tENABLED\tyes\n",
       "# defaults\n# ENABLED=no\nENABLED=yes\nLEVEL=1\n",
       "sh -c '. @/default/zeilomat-app; [ \"$ENABLED\" = yes ] && echo on'",
       "on\nexit 0"},
      {"Samba's testparm",
       {{"smb.conf", "[global]\n   workgroup = OLD\n[share]\n   path = /srv\n"}},
       "smb.conf",
       {},
       "[global]\tworkgroup\tNEW\n",
       "[global]\n#    workgroup = OLD\n   workgroup =NEW\n[share]\n"
       "   path = /srv\n",
       "testparm -s --section-name=global --parameter-name=workgroup "
       "@/smb.conf 2>/dev/null",
       "NEW\nexit 0"},
      {"git config, one pasted CR LF line in an LF file",
       {{"cfg.git", "[user]\n\tname = Old\r\n\temail = a.b\n"}},
       "cfg.git",
       {},
       "[user]\tname\tNew\n",
       "[user]\n# \tname = Old\n\tname =New\n\temail = a.b\n",
       "git config --file @/cfg.git --get user.name",
       "New\nexit 0"},
      {"Python's configparser",
       {{"app.ini", "[app]\nport = 1\n"}},
       "app.ini",
       {},
       "[app]\tport\t2\n",
       "[app]\n# port = 1\nport =2\n",
       "python3 -c 'import configparser; c = configparser.ConfigParser(); "
       "c.read(\"@/app.ini\"); print(c[\"app\"][\"port\"])'",
       "2\nexit 0"},
      {"a CR LF file stays CR LF",
       {{"win.ini", "[app]\r\nport = 1\r\n"}},
       "win.ini",
       {},
       "[app]\tport\t2\n",
       "[app]\r\n# port = 1\r\nport =2\r\n",
       "python3 -c 'import configparser; c = configparser.ConfigParser(); "
       "c.read(\"@/win.ini\"); print(c[\"app\"][\"port\"])'",
       "2\nexit 0"},
      {"a mixed file takes the line end most of its lines have, ties CR LF",
       {{"tie.ini", "[app]\nport = 1\r\nx = 1\r\ny = 1\n"}},
       "tie.ini",
       {},
       "[app]\tport\t2\n",
       "[app]\r\n# port = 1\r\nport =2\r\nx = 1\r\ny = 1\r\n",
       "python3 -c 'import configparser; c = configparser.ConfigParser(); "
       "c.read(\"@/tie.ini\"); print(c[\"app\"][\"port\"])'",
       "2\nexit 0"},
      {"a byte-order mark stays, and so do the LF breaks after it",
       {{"bom.ini", kMark + "[app]\nport = 1\n"}},
       "bom.ini",
       {},
       "[app]\tport\t2\n",
       kMark + "[app]\n# port = 1\nport =2\n",
       "python3 -c 'import configparser; c = configparser.ConfigParser(); "
       "c.read(\"@/bom.ini\", encoding=\"utf-8-sig\"); "
       "print(c[\"app\"][\"port\"])'",
       "2\nexit 0"},
      {"a byte-order mark and no break: CR LF",
       {{"bom1.ini", kMark + "[app]"}},
       "bom1.ini",
       {},
       "[app]\tport\t2\n",
       kMark + "[app]\r\nport=2\r\n",
       "python3 -c 'import configparser; c = configparser.ConfigParser(); "
       "c.read(\"@/bom1.ini\", encoding=\"utf-8-sig\"); "
       "print(c[\"app\"][\"port\"])'",
       "2\nexit 0"},
  };
  return jobs;
}

TEST(RealReaders, SeeTheNewValueAndOnlyIt) {
  for (const Job& job : Jobs()) {
    TempDir dir;
    for (const auto& [name, bytes] : job.files) {
      std::filesystem::path path = dir / name;
      std::filesystem::create_directories(path.parent_path());
      WriteBytes(path, InFolder(bytes, dir.path()));
    }
    for (const auto& [name, to] : job.links)
      std::filesystem::create_symlink(to, dir / name);
    const std::string target = dir / job.target;
    const std::string old_bytes = ReadBytes(target);
    const bool link = std::filesystem::is_symlink(target);
    WriteBytes(dir / "werte.ini", job.changes);
    Finish run = RunProgram({.arguments = {target, dir / "werte.ini"}});
    EXPECT_EQ(0, run.exit_code) << job.what << ": " << run.err;
    EXPECT_EQ(job.written, ReadBytes(target)) << job.what;
    // The old bytes, beside the file; with "~" in a folder read whole.
    std::string backup = target.substr(0, target.size() - 4) + TodayStamp() +
                         target.substr(target.size() - 4);
    std::filesystem::path folder = std::filesystem::path(target).parent_path();
    if (folder.filename().string().ends_with(".d")) backup += "~";
    EXPECT_EQ(old_bytes, ReadBytes(backup)) << job.what;
    // A link stays a link, its file has the new bytes, and the backup is
    // beside the link.
    EXPECT_EQ(link, std::filesystem::is_symlink(target)) << job.what;
    EXPECT_EQ(job.read, Said(InFolder(job.reader, dir.path()))) << job.what;
  }
}

}  // namespace
