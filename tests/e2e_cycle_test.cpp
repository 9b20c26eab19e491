#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <regex>

#include "files/file_read.h"
#include "files/kept_nights.h"
#include "tests/program_fixture.h"

namespace qx::test {
namespace {

// name -> (yesterday, last run) of TALLYGEN.DAT, as texts.
std::map<std::string, std::pair<std::string, std::string>> historyRecords(
    const std::string& bytes) {
  std::map<std::string, std::pair<std::string, std::string>> records;
  std::vector<std::string> lines = splitCrlf(bytes);
  // The first two lines are the count and the date of the last run, so the records start at index
  // 2.
  for (std::size_t i = 2; i < lines.size(); ++i) {
    // The two commas cut a line in three, and the spaces after the numbers stay: "Ann,5 ,7 " gives
    // Ann the pair "5 " and "7 ". The comparisons in the weekly test rely on those spaces.
    std::size_t a = lines[i].find(','), b = lines[i].find(',', a + 1);
    records[lines[i].substr(0, a)] = {lines[i].substr(a + 1, b - a - 1), lines[i].substr(b + 1)};
  }
  return records;
}

// Each night starts from the files the night before left, so `day` and `history` carry the
// previous state forward and an error in one night shows up in the next.
TEST_F(Programs, AWeekOfNightlyCycles) {
  auto history = historyRecords(read("TALLYGEN.DAT"));
  std::vector<std::string> day = splitCrlf(read("dayfile.dat"));
  for (int d = 22; d <= 28; ++d) {
    // No zero padding is needed while the days stay at two digits, as 22 to 28 do.
    const std::string date = "12-" + std::to_string(d) + "-2026";
    const std::string when = "2026-12-" + std::to_string(d) + " 00:05:00";
    SCOPED_TRACE(date);
    ProcessResult m = midnight(when);
    ASSERT_EQ(m.exitStatus, 0) << m.err;
    EXPECT_EQ(m.out, "");  // no terminal: nothing on standard output
    std::vector<std::string> now = splitCrlf(read("dayfile.dat"));
    ASSERT_EQ(now.size(), 19u);
    EXPECT_EQ(now[0], date);
    for (int line = 4; line <= 7; ++line) EXPECT_EQ(now[line - 1], day[line - 2]);
    for (int line = 10; line <= 18; ++line) EXPECT_EQ(now[line - 1], day[line]);
    EXPECT_EQ(now[18].substr(0, 13), date + "---");
    EXPECT_EQ(now[8], day[8]);
    day = now;

    // The day file already carries today's date, so another run must not move the lines a second
    // time.
    const auto files = snapshot(dir_);
    EXPECT_EQ(midnight("2026-12-" + std::to_string(d) + " 00:06:00").exitStatus, 0);
    EXPECT_EQ(snapshot(dir_), files) << "a second MIDNIGHT the same day changes nothing";

    // The first run of a date shifts the history and the later one must not, or yesterday's figure
    // would be replaced by one from today.
    for (const char* time : {" 00:10:00", " 23:50:00"}) {
      ProcessResult t = tallygen("2026-12-" + std::to_string(d) + time);
      ASSERT_EQ(t.exitStatus, 0) << t.err;
      EXPECT_NE(t.out.find("Returning to PCBoard..."), std::string::npos);
      EXPECT_EQ(t.out.find("\x1b"), std::string::npos) << "no escape codes off a terminal";
      const bool shifted = t.out.find("Shifting Net Worth System Data") != std::string::npos;
      EXPECT_EQ(shifted, std::string(time) == " 00:10:00");
      auto stored = historyRecords(read("TALLYGEN.DAT"));
      EXPECT_EQ(splitCrlf(read("TALLYGEN.DAT"))[1], date);
      for (const auto& [name, values] : stored) {
        // Say a name is stored as "5 " and "7 ". The 00:10 run shifts, so its yesterday becomes
        // the old last run, "7 ". The 23:50 run does not shift and has to keep that "7 ". A name
        // not seen before gets "-1 ".
        auto before = history.find(name);
        // Yesterday is the last run of an earlier day, whichever run of today this is.
        std::string expected = before == history.end()
                                   ? "-1 "
                                   : (shifted ? before->second.second : before->second.first);
        EXPECT_EQ(values.first, expected) << name;
      }
      // Updated after each run, not each day, since the 23:50 run is compared with what the 00:10
      // run stored.
      history = stored;
    }
    EXPECT_TRUE(exists("BULLETIN.TXT"));
    EXPECT_TRUE(noTemporaries());
  }
}

TEST_F(Programs, UpperCaseGameFilesAreReplacedInPlace) {
  for (const char* name : {"stock.dat", "qrvuser.dat", "dayfile.dat", "news.dat"}) {
    std::string upper = name;
    for (char& c : upper) c = static_cast<char>(std::toupper(c));
    std::filesystem::rename(name, upper);
  }
  std::filesystem::rename("TALLYGEN.CFG", "tallygen.cfg");
  ASSERT_EQ(midnight("2026-12-22 00:05:00").exitStatus, 0);
  ProcessResult t = tallygen("2026-12-22 00:10:00");
  ASSERT_EQ(t.exitStatus, 0) << t.err;
  EXPECT_EQ(listing(), (std::vector<std::string>{"BULLETIN.ANS", "BULLETIN.TXT", "DAYFILE.DAT",
                                                 "MIDNIGHT.BAK", "NEWS.DAT", "QRVUSER.DAT",
                                                 "STOCK.DAT", "TALLYGEN.DAT", "tallygen.cfg"}));
  EXPECT_EQ(read("DAYFILE.DAT").substr(0, 10), "12-22-2026");
}

TEST_F(Programs, UsageAndArguments) {
  // Neither a refused argument nor a request for help or the version may touch the game, which the
  // second snapshot below confirms.
  const auto files = snapshot(dir_);
  ProcessOptions here;
  here.cwd = dir_;
  ProcessResult wrong = runProcess(midnightPath(), {"now"}, here);
  EXPECT_EQ(wrong.exitStatus, 64);
  EXPECT_NE(wrong.err.find("usage: MIDNIGHT"), std::string::npos);
  EXPECT_EQ(runProcess(midnightPath(), {"--help"}, here).exitStatus, 0);
  EXPECT_EQ(runProcess(midnightPath(), {"--version"}, here).out, "MIDNIGHT " QX_VERSION "\n");
  EXPECT_EQ(snapshot(dir_), files);
  write("my.cfg", read("TALLYGEN.CFG"));
  ProcessResult t = tallygen("2026-12-22 00:10:00", {"my.cfg"});
  EXPECT_EQ(t.exitStatus, 0) << t.err;
  // The console shows the name in upper case although the file opened is my.cfg.
  EXPECT_NE(t.out.find("Opening [MY.CFG] as the Configuration File..."), std::string::npos);
}

// TALLYGEN answers a lone "--help" or "--version" as MIDNIGHT does; any other
// command line, however like them, is still a configuration's name.
TEST_F(Programs, TallygenAnswersOnlyAnExactHelpOrVersion) {
  const auto files = snapshot(dir_);
  ProcessOptions here;
  here.cwd = dir_;
  ProcessResult help = runProcess(tallygenPath(), {"--help"}, here);
  EXPECT_EQ(help.exitStatus, 0);
  EXPECT_EQ(help.err, "");
  EXPECT_EQ(help.out.rfind("usage: TALLYGEN [--check] [configuration-file]\n", 0), 0u) << help.out;
  EXPECT_EQ(help.out.find("Scoreboard Generator"), std::string::npos) << "no banner";
  ProcessResult version = runProcess(tallygenPath(), {"--version"}, here);
  EXPECT_EQ(version.exitStatus, 0);
  EXPECT_EQ(version.out, "TALLYGEN " QX_VERSION "\n");
  EXPECT_TRUE(std::regex_match(version.out, std::regex("TALLYGEN [0-9]+\\.[0-9]+\\.[0-9]+\n")))
      << version.out;
  EXPECT_EQ(snapshot(dir_), files);

  ProcessResult upper = tallygen("2026-12-22 00:10:00", {"--HELP"});
  EXPECT_EQ(upper.exitStatus, 66);
  EXPECT_EQ(upper.err, "TALLYGEN: --HELP: File not found (looked for in " +
                           std::filesystem::canonical(dir_).string() +
                           "; TALLYGEN --help shows how to run it)\n");
  EXPECT_NE(upper.out.find("Opening [--HELP] as the Configuration File..."), std::string::npos);
  EXPECT_EQ(snapshot(dir_), files);

  write("--helpx", read("TALLYGEN.CFG"));
  ProcessResult named = tallygen("2026-12-22 00:10:00", {"--helpx"});
  EXPECT_EQ(named.exitStatus, 0) << named.err;
  EXPECT_NE(named.out.find("Opening [--HELPX] as the Configuration File..."), std::string::npos);
  EXPECT_NE(named.out.find("Returning to PCBoard..."), std::string::npos);
  EXPECT_TRUE(exists("BULLETIN.ANS"));
}

// One bad input and the failure it must cause. As an empty content stands for removal, a file of
// zero bytes cannot be described here.
struct Fault {
  const char* program;
  const char* file;
  std::string content;  // empty: the file is removed
  const char* message;
  int status;
};

TEST_F(Programs, MissingAndShortInputsChangeNothing) {
  const std::string hugePrice = withField(sampleFile("stock.dat"), 1, 9, "1e308");
  const Fault faults[] = {
      {"MIDNIGHT", "stock.dat", "", "MIDNIGHT: stock.dat: File not found", 66},
      {"MIDNIGHT", "stock.dat", "A,B,1\r\n", "MIDNIGHT: stock.dat: Input past end of file", 65},
      {"MIDNIGHT", "dayfile.dat", "", "MIDNIGHT: dayfile.dat: File not found", 66},
      {"MIDNIGHT", "dayfile.dat", "12-01-2026\r\n", "MIDNIGHT: dayfile.dat: Input past end of file",
       65},
      {"MIDNIGHT", "qrvuser.dat", "", "MIDNIGHT: qrvuser.dat: File not found", 66},
      {"MIDNIGHT", "qrvuser.dat", " 5 \r\nA,1\r\n", "MIDNIGHT: qrvuser.dat: Input past end of file",
       65},
      {"MIDNIGHT", "qrvuser.dat", " 99999 \r\n", "MIDNIGHT: qrvuser.dat: Overflow", 65},
      {"MIDNIGHT", "stock.dat", hugePrice,
       "MIDNIGHT: stock.dat: Overflow (market index, with the price of Amberline Foods)", 65},
      {"MIDNIGHT", "news.dat", "", "MIDNIGHT: news.dat: File not found", 66},
      {"MIDNIGHT", "news.dat", "One\r\n1,1\r\n", "MIDNIGHT: news.dat: Input past end of file", 65},
      {"TALLYGEN", "TALLYGEN.CFG", "", "TALLYGEN: TALLYGEN.CFG: File not found", 66},
      {"TALLYGEN", "TALLYGEN.CFG", "Name\r\n", "TALLYGEN: TALLYGEN.CFG: Input past end of file",
       65},
      {"TALLYGEN", "stock.dat", "", "TALLYGEN: stock.dat: File not found", 66},
      {"TALLYGEN", "stock.dat", "A\r\n", "TALLYGEN: stock.dat: Input past end of file", 65},
      {"TALLYGEN", "qrvuser.dat", "", "TALLYGEN: qrvuser.dat: File not found", 66},
      {"TALLYGEN", "qrvuser.dat", " 400 \r\n", "TALLYGEN: qrvuser.dat: Too many players", 65},
      {"TALLYGEN", "stock.dat", hugePrice,
       "TALLYGEN: stock.dat: Overflow (price of Amberline Foods in the net worth of Mira "
       "Castellane)",
       65},
      {"TALLYGEN", "TALLYGEN.DAT", " 30 \r\n12-21-2026\r\n",
       "TALLYGEN: TALLYGEN.DAT: Input past end of file", 65},
  };
  for (const auto& f : faults) {
    SCOPED_TRACE(std::string(f.program) + " " + f.file + " " + f.message);
    for (const auto& name : listing()) std::filesystem::remove_all(name);
    copyFolder(QX_SAMPLE_DIR, dir_);
    if (f.content.empty()) {
      std::filesystem::remove(f.file);
    } else {
      write(f.file, f.content);
    }
    const auto files = snapshot(dir_);
    ProcessResult r = std::string(f.program) == "MIDNIGHT" ? midnight("2026-12-22 00:05:00")
                                                           : tallygen("2026-12-22 00:10:00");
    EXPECT_EQ(r.exitStatus, f.status);
    EXPECT_NE(r.err.find(f.message), std::string::npos) << r.err;
    EXPECT_EQ(snapshot(dir_), files);
  }
}

// The game folder as seen by a user other than root, who cannot write it.
TEST_F(Programs, ReadOnlyFolderAndFile) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the programs as another user";
  ::chmod(dir_.c_str(), 0755);
  ASSERT_EQ(unreachableBy(65534, 65534, dir_), "");
  for (const auto& name : listing()) ::chmod(name.c_str(), 0644);
  // The real clock here: the time library cannot share its state across a change of user.
  std::string day = read("dayfile.dat");
  write("dayfile.dat", "01-01-1990" + day.substr(10));
  ProcessOptions asNobody;
  asNobody.cwd = dir_;
  asNobody.prefix = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
  const auto files = snapshot(dir_);
  ProcessResult m = runProcess(midnightPath(), {}, asNobody);
  EXPECT_EQ(m.exitStatus, 73);
  EXPECT_NE(m.err.find("MIDNIGHT: dayfile.dat: Path/File access error"), std::string::npos)
      << m.err;
  ProcessResult t = runProcess(tallygenPath(), {}, asNobody);
  EXPECT_EQ(t.exitStatus, 73);
  EXPECT_NE(t.err.find("TALLYGEN: TALLYGEN.DAT: Path/File access error"), std::string::npos)
      << t.err;
  // The history is stored before the featured stocks are drawn.
  EXPECT_EQ(t.out.find("Selecting 5 Random Stocks"), std::string::npos) << t.out;
  EXPECT_EQ(snapshot(dir_), files);

  ::chmod(dir_.c_str(), 0777);
  for (const auto& name : listing()) ::chmod(name.c_str(), 0666);
  ::chmod("stock.dat", 0444);
  m = runProcess(midnightPath(), {}, asNobody);
  EXPECT_EQ(m.exitStatus, 73);
  EXPECT_NE(m.err.find("MIDNIGHT: stock.dat: Path/File access error (Permission denied; "
                       "stock.dat (read-only): owned by root, mode 0444; running as nobody)"),
            std::string::npos)
      << m.err;
  EXPECT_EQ(snapshot(dir_), files);
  EXPECT_TRUE(noTemporaries());

  // Every file writable, the folder not: the refusal names the folder, not the file.
  ::chmod(dir_.c_str(), 0755);
  ::chmod("stock.dat", 0666);
  m = runProcess(midnightPath(), {}, asNobody);
  EXPECT_EQ(m.exitStatus, 73);
  EXPECT_NE(m.err.find("MIDNIGHT: dayfile.dat: Path/File access error (Permission denied; "
                       "making a file in " +
                       std::filesystem::canonical(dir_).string() +
                       ": owned by root, mode 0755; running as nobody)"),
            std::string::npos)
      << m.err;
  EXPECT_TRUE(noTemporaries());
}

// What reaches the disk is counted at the system itself: every replaced file
// and its folder are synced, on each path a night takes. A sync that does
// nothing is seen here and nowhere else.
TEST_F(Programs, EveryNightSyncsItsFilesAndFolders) {
  if (std::system("strace -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace is not installed";
  const auto syncs = [&](const char* program, const std::string& when, int exitStatus = 0,
                         std::vector<std::string> env = {}) {
    const std::string log = dir_ + "/../strace-" + std::to_string(::getpid()) + ".log";
    ProcessOptions o;
    o.cwd = dir_;
    o.fakeTime = when;
    o.env = std::move(env);
    o.prefix = {"strace", "-f", "-qq", "-e", "trace=fsync,fdatasync", "-o", log};
    EXPECT_EQ(runProcess(program, {}, o).exitStatus, exitStatus);
    std::ifstream in(log);
    int n = 0;
    for (std::string line; std::getline(in, line);) {
      const bool done = line.size() > 3 && line.compare(line.size() - 3, 3, "= 0") == 0;
      if (line.find("sync(") != std::string::npos && done) ++n;
    }
    std::remove(log.c_str());
    return n;
  };
  // Three files and the record, the kept night's folder, the folder with them,
  // the folder after the renames; the first night also the folder once the
  // kept nights' folder is made.
  EXPECT_EQ(syncs(midnightPath(), "2026-12-22 00:05:00"), 8);
  // The history and two pages, then their folder.
  EXPECT_EQ(syncs(tallygenPath(), "2026-12-22 00:10:00"), 4);
  // A night with no players keeps all three files as a night, as any night.
  write("qrvuser.dat", " 0 \r\n");
  EXPECT_EQ(syncs(midnightPath(), "2026-12-23 00:05:00"), 7);
  // With no night kept: the day file alone, and its folder.
  write("dayfile.dat", sampleFile("dayfile.dat"));
  EXPECT_EQ(syncs(midnightPath(), "2026-12-24 00:05:00", 0, {"MIDNIGHT_KEEP_NIGHTS=0"}), 2);
  // A history written alone when a later step fails: the file and its folder.
  ::unlink("dayfile.dat");
  EXPECT_EQ(syncs(tallygenPath(), "2026-12-24 00:10:00", 66), 2);
}

TEST_F(Programs, FullDiskHalfWay) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to mount a small file system";
  const std::string disk = dir_ + "/disk";
  std::filesystem::create_directory(disk);
  // Root's own game: a folder only root can write (a tmpfs is made open to all).
  if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=96k,mode=0755") != 0) {
    GTEST_SKIP() << "cannot mount";
  }
  copyFolder(QX_SAMPLE_DIR, disk);
  // Leave room for a little more than one game file.
  {
    std::error_code ec;
    auto space = std::filesystem::space(disk, ec);
    write(disk + "/filler", std::string(space.available > 6000 ? space.available - 6000 : 0, 'x'));
  }
  const auto files = snapshot(disk);
  ProcessOptions o;
  o.cwd = disk;
  o.fakeTime = "2026-12-22 00:05:00";
  ProcessResult m = runProcess(midnightPath(), {}, o);
  ProcessResult t = runProcess(tallygenPath(), {}, o);
  auto after = snapshot(disk);
  ::umount(disk.c_str());
  EXPECT_EQ(m.exitStatus, 74);
  EXPECT_EQ(m.err.find("MIDNIGHT: "), 0u) << m.err;
  EXPECT_NE(m.err.find(": Disk full"), std::string::npos) << m.err;
  EXPECT_EQ(t.exitStatus, 74);
  EXPECT_EQ(t.err.find("TALLYGEN: "), 0u) << t.err;
  EXPECT_NE(t.err.find(": Disk full"), std::string::npos) << t.err;
  // The history is rewritten before the bulletins are; everything else stays.
  auto withoutHistory = [](std::vector<std::pair<std::string, std::string>> v) {
    std::erase_if(v, [](const auto& f) { return f.first == "TALLYGEN.DAT"; });
    return v;
  };
  EXPECT_EQ(withoutHistory(after), withoutHistory(files));
}

// However little room is left, MIDNIGHT's "Disk full" says what it changed:
// nothing, whenever the game files are as they were.
TEST_F(Programs, FullDiskSaysWhatChanged) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to mount a small file system";
  const std::string disk = dir_ + "/disk";
  std::filesystem::create_directory(disk);
  if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=96k") != 0) GTEST_SKIP() << "cannot mount";
  int full = 0;
  for (std::uintmax_t room : {100u, 1500u, 3000u, 6000u, 9000u}) {
    SCOPED_TRACE(room);
    std::filesystem::remove_all(disk + "/game");
    std::filesystem::create_directory(disk + "/game");
    copyFolder(QX_SAMPLE_DIR, disk + "/game");
    std::error_code ec;
    std::filesystem::remove(disk + "/filler", ec);
    const auto space = std::filesystem::space(disk, ec);
    write(disk + "/filler", std::string(space.available > room ? space.available - room : 0, 'x'));
    const auto files = snapshot(disk + "/game");
    ProcessOptions o;
    o.cwd = disk + "/game";
    o.fakeTime = "2026-12-22 00:05:00";
    ProcessResult m = runProcess(midnightPath(), {}, o);
    if (m.exitStatus == 0) continue;  // room enough after all
    ++full;
    EXPECT_EQ(m.exitStatus, 74) << m.err;
    EXPECT_NE(m.err.find(": Disk full ("), std::string::npos) << m.err;
    const bool unchanged = snapshot(disk + "/game") == files;
    EXPECT_EQ(m.err.find("nothing was changed") != std::string::npos, unchanged) << m.err;
  }
  ::umount(disk.c_str());
  EXPECT_GT(full, 0) << "no room size filled the disk";
}

// Kills a program at many moments of its run; the next run finishes or
// discards what the killed one left, and every file is whole.
class Crashes : public Programs {
 protected:
  // Every kept night listed is whole and holds the game as it was before the
  // night; `atLeast` of them.
  void expectKeptNightsOld(std::map<std::string, std::string>& oldFiles, std::size_t atLeast,
                           int run) {
    std::size_t whole = 0;
    for (const auto& n : listKeptNights(dir_)) {
      if (!n.whole) continue;
      ++whole;
      for (std::size_t f = 0; f < n.files.size(); ++f) {
        // Never the game file itself, which the game goes on writing.
        ASSERT_FALSE(std::filesystem::equivalent(n.files[f], dir_ + "/" + kKeptNightFiles[f]))
            << n.files[f] << " (run " << run << ")";
        ASSERT_EQ(readFileExactly(n.files[f]), oldFiles[kKeptNightFiles[f]])
            << n.files[f] << " (run " << run << ")";
      }
    }
    EXPECT_GE(whole, atLeast) << "run " << run;
  }

  void crashRepeatedly(bool isMidnight, int runs) {
    const std::string when = isMidnight ? "2026-12-22 00:05:00" : "2026-12-22 00:10:00";
    auto runIt = [&](long kill) {
      ProcessOptions o;
      o.killAfterMicros = kill;
      return isMidnight ? midnight(when, o) : tallygen(when, {}, o);
    };
    const auto old = snapshot(dir_);
    // Kills spread over the length of an uninterrupted run, measured warm.
    std::vector<long> lengths;
    for (int i = 0; i < 5; ++i) {
      for (const auto& name : listing()) std::filesystem::remove_all(name);
      copyFolder(QX_SAMPLE_DIR, dir_);
      const auto start = std::chrono::steady_clock::now();
      ASSERT_EQ(runIt(-1).exitStatus, 0);
      lengths.push_back(static_cast<long>(std::chrono::duration_cast<std::chrono::microseconds>(
                                              std::chrono::steady_clock::now() - start)
                                              .count()));
    }
    // The fastest run: with other tests loading the machine the median can be
    // several times a quiet run, and kills spread over it would mostly come
    // after the run has ended.
    std::sort(lengths.begin(), lengths.end());
    const long runMicros = lengths[0];
    const auto fresh = snapshot(dir_);
    std::map<std::string, std::string> oldFiles(old.begin(), old.end()),
        newFiles(fresh.begin(), fresh.end());
    std::mt19937 rng(12345);
    int killed = 0;
    for (int i = 0; i < runs; ++i) {
      for (const auto& name : listing()) std::filesystem::remove_all(name);
      copyFolder(QX_SAMPLE_DIR, dir_);
      ProcessResult r = runIt(std::uniform_int_distribution<long>(0, runMicros)(rng));
      if (r.signal == SIGKILL) ++killed;
      for (const auto& [name, bytes] : snapshot(dir_)) {
        // A kept version is the old version under a name of its own.
        if (name.find(".~old") != std::string::npos) {
          const std::string of = name.substr(1, name.size() - 1 - 12);
          ASSERT_TRUE(oldFiles.count(of) && oldFiles[of] == bytes)
              << name << " is not the old " << of << " (run " << i << ")";
          continue;
        }
        // The lock file of a killed run is left for the next run to take over.
        if (name.find(".~tmp") != std::string::npos || name == "midnight.commit" ||
            name == "midnight.lock") {
          continue;
        }
        auto o = oldFiles.find(name);
        bool isOld = o != oldFiles.end() && o->second == bytes;
        bool isNew = newFiles.count(name) && newFiles[name] == bytes;
        ASSERT_TRUE(isOld || isNew)
            << name << " is neither the old nor the new version (run " << i << ")";
      }
      if (isMidnight) expectKeptNightsOld(oldFiles, 0, i);
      ProcessResult next = runIt(-1);
      ASSERT_EQ(next.exitStatus, 0) << next.err;
      ASSERT_EQ(snapshot(dir_), fresh) << "run " << i;
      if (isMidnight) expectKeptNightsOld(oldFiles, 1, i);
    }
    EXPECT_GT(killed, runs / 4) << "the kills came too late to test anything";
  }
};

TEST_F(Crashes, MidnightKilledAtManyMoments) {
  crashRepeatedly(true, 120);
}
TEST_F(Crashes, TallygenKilledAtManyMoments) {
  crashRepeatedly(false, 120);
}

}  // namespace
}  // namespace qx::test
