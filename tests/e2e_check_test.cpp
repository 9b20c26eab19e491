// MIDNIGHT --check and TALLYGEN --check on broken game folders: every
// problem listed, the status the run itself then ends with, and the folder
// left exactly as it was, a run holding its lock or not.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "files/commit_record.h"
#include "tests/program_fixture.h"

namespace qx::test {
namespace {

constexpr const char* kNight = "2026-12-22 00:05:00";

// Everything of a folder a run could change: each entry's name, bytes, kind,
// mode, owner, size and modification and change times, and the folder's own.
std::map<std::string, std::string> wholeState(const std::string& dir) {
  std::map<std::string, std::string> state;
  const auto entry = [&](const std::string& path, const std::string& name) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return;
    std::string text = std::to_string(st.st_mode) + " " + std::to_string(st.st_uid) + " " +
                       std::to_string(st.st_size) + " " + std::to_string(st.st_mtim.tv_sec) + "." +
                       std::to_string(st.st_mtim.tv_nsec) + " " +
                       std::to_string(st.st_ctim.tv_sec) + "." + std::to_string(st.st_ctim.tv_nsec);
    if (S_ISREG(st.st_mode)) {
      std::ifstream in(path, std::ios::binary);
      text += "\n" + std::string(std::istreambuf_iterator<char>(in), {});
    }
    state[name] = text;
  };
  entry(dir, ".");
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    entry(e.path().string(), e.path().filename().string());
  }
  return state;
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find('\n', at);
    lines.push_back(text.substr(at, end - at));
    at = end == std::string::npos ? text.size() : end + 1;
  }
  return lines;
}

std::string setLineOf(const std::string& bytes, int line, const std::string& text) {
  auto lines = splitCrlf(bytes);
  lines[static_cast<std::size_t>(line - 1)] = text;
  return crlf(lines);
}

// The files of the current folder, which is the test's game.
std::string readHere(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
void writeHere(const std::string& name, const std::string& bytes) {
  std::ofstream(name, std::ios::binary) << bytes;
}
void setLine(const std::string& file, int line, const std::string& text) {
  writeHere(file, setLineOf(readHere(file), line, text));
}

// The lines a program's check gives as problems: those the run would print.
std::vector<std::string> problemsIn(const std::string& out, const std::string& program) {
  std::vector<std::string> found;
  for (const auto& line : linesOf(out)) {
    if (line.rfind(program + ": ", 0) == 0) found.push_back(line);
  }
  return found;
}

class Check : public Programs {
 protected:
  // The check in the folder, then the run itself in a copy of it as it was:
  // the check's status must be the run's, its first problem the run's line.
  ProcessResult checkBesideRun(bool tallygenToo, const std::string& when = kNight) {
    const auto before = wholeState(dir_);
    const std::string program = tallygenToo ? "TALLYGEN" : "MIDNIGHT";
    ProcessOptions o;
    o.cwd = dir_;
    o.fakeTime = when;
    const ProcessResult check =
        runProcess(tallygenToo ? tallygenPath() : midnightPath(), {"--check"}, o);
    EXPECT_EQ(wholeState(dir_), before) << "the check changed the folder";
    EXPECT_EQ(check.err, "");

    char pattern[] = "/tmp/qxcheckrun-XXXXXX";
    const std::string copy = ::mkdtemp(pattern);
    for (const auto& e : std::filesystem::directory_iterator(dir_)) {
      std::filesystem::copy(e.path(), copy + "/" + e.path().filename().string(),
                            std::filesystem::copy_options::copy_symlinks);
    }
    o.cwd = copy;
    const ProcessResult run = runProcess(tallygenToo ? tallygenPath() : midnightPath(), {}, o);
    std::filesystem::remove_all(copy);
    EXPECT_EQ(check.exitStatus, run.exitStatus) << check.out << run.err;
    const auto problems = problemsIn(check.out, program);
    const auto runLines = problemsIn(run.err, program);
    if (run.exitStatus != 0 && !problems.empty() && !runLines.empty()) {
      EXPECT_EQ(problems.front(), runLines.back()) << "the first problem is not the run's";
    }
    return check;
  }
};

struct Row {
  const char* name;
  bool tallygen;
  std::function<void()> breakIt;
  std::vector<std::string> problems;  // every problem line, in order: each line's start
  int status;
  std::vector<std::string> findings;     // lines the report must hold too
  std::vector<std::string> unsaid = {};  // lines it must not hold
};

TEST_F(Check, ListsEveryProblemOfEachBrokenFolderAndEndsAsTheRunEnds) {
  const std::string pastEnd = "Input past end of file";
  const std::vector<Row> rows = {
      {"the sample game, due tonight",
       false,
       [] {},
       {},
       0,
       {"update: due (line 1 of dayfile.dat is \"12-21-2026\", today is 12-22-2026): a run reads "
        "news.dat and replaces dayfile.dat, stock.dat and qrvuser.dat",
        "reads: qrvuser.dat: 12 players", "writes: stock.dat (the stocks): may be replaced",
        "check: no problem found; a run would succeed (status 0)"}},
      {"already updated today",
       false,
       [] { setLine("dayfile.dat", 1, "12-22-2026"); },
       {},
       0,
       {"update: done today (line 1 of dayfile.dat is 12-22-2026): a run writes no game file"}},
      {"three damaged stock lines, a day file cut short, an empty player line",
       false,
       [] {
         setLine("stock.dat", 4, "");
         std::string stock7 = splitCrlf(readHere("stock.dat"))[6];
         setLine("stock.dat", 7, stock7.insert(stock7.find(','), ", Ltd"));
         setLine("stock.dat", 10, "Cut,CUT,1");
         auto day = splitCrlf(readHere("dayfile.dat"));
         day.resize(12);
         writeHere("dayfile.dat", crlf(day));
         setLine("qrvuser.dat", 6, "");
       },
       {"MIDNIGHT: stock.dat: " + pastEnd + " (line 4 is empty, where stock record 4 belongs)",
        "MIDNIGHT: stock.dat: " + pastEnd +
            " (line 7, stock record 7, has 14 fields where 13 belong: the name \"Glimmerstone "
            "Tech, Ltd\" holds a comma)",
        "MIDNIGHT: stock.dat: " + pastEnd +
            " (line 10, stock record 10, has 3 fields where 13 belong)",
        "MIDNIGHT: dayfile.dat: " + pastEnd + " (the file ends in line 13 of 19)",
        "MIDNIGHT: qrvuser.dat: " + pastEnd + " (line 6 is empty, where player record 5 belongs)"},
       65,
       {"update: not known while dayfile.dat cannot be read"}},
      {"dated after today, with news.dat missing",
       false,
       [] {
         setLine("dayfile.dat", 1, "12-30-2026");
         std::filesystem::remove("news.dat");
       },
       {"MIDNIGHT: dayfile.dat: Dated after today (dayfile.dat is dated 12-30-2026, after today "
        "12-22-2026; nothing was changed. If the clock is wrong, set it. If it is right now, the "
        "last update ran while it was ahead: write yesterday's date on line 1 of dayfile.dat "
        "(line 1 of dayfile.dat: 12-21-2026) and the next MIDNIGHT updates today)"},
       75,
       {}},
      {"news.dat missing on a night that is due, too many players",
       false,
       [] {
         std::filesystem::remove("news.dat");
         setLine("qrvuser.dat", 1, " 400 ");
       },
       {"MIDNIGHT: qrvuser.dat: Too many players (the file announces 400 players, at most 100 "
        "are held)",
        "MIDNIGHT: qrvuser.dat: " + pastEnd +
            " (the file ends in player record 13 of 400, after line 13)",
        "MIDNIGHT: news.dat: File not found (looked for in "},
       65,
       {}},
      {"two names for the day file, a price far out of range",
       false,
       [] {
         writeHere("DAYFILE.DAT", readHere("dayfile.dat"));
         writeHere("stock.dat", withField(readHere("stock.dat"), 2, 9, "99999"));
       },
       {"MIDNIGHT: dayfile.dat: Ambiguous file name (matches DAYFILE.DAT, dayfile.dat)"},
       65,
       {}},
      {"kept nights: one whole, one with a damaged stock file, one cut short",
       false,
       [] {
         std::filesystem::create_directory("MIDNIGHT.BAK");
         for (const char* f : {"dayfile.dat", "stock.dat", "qrvuser.dat"}) {
           writeHere(std::string("MIDNIGHT.BAK/20261219.") + f, readHere(f));
           writeHere(std::string("MIDNIGHT.BAK/20261220.") + f, readHere(f));
         }
         writeHere("MIDNIGHT.BAK/20261220.stock.dat", setLineOf(readHere("stock.dat"), 4, ""));
         writeHere("MIDNIGHT.BAK/20261221.dayfile.dat", readHere("dayfile.dat"));
       },
       {},
       0,
       {"kept night: 20261219: the game files as they were before the night of 12-19-2026; "
        "MIDNIGHT --restore 20261219 puts them back",
        "kept night: 20261220: --restore refuses it: MIDNIGHT.BAK/20261220.stock.dat: Input past "
        "end of file (line 4 is empty, where stock record 4 belongs; a kept night that does not "
        "read whole is not put back; nothing was changed)",
        "kept night: 20261221: not whole (stock.dat, qrvuser.dat missing), so never put back; the "
        "next night removes it"},
       {"kept night: 20261220: the game files as they were before the night of 12-20-2026; "
        "MIDNIGHT --restore 20261220 puts them back"}},
      {"a file where MIDNIGHT.BAK belongs",
       false,
       [] { writeHere("MIDNIGHT.BAK", "not a folder"); },
       {"MIDNIGHT: MIDNIGHT.BAK: Path/File access error (a file where the folder of the kept "
        "nights belongs; it is never followed: remove it, then run again)"},
       73,
       {}},
      // A night done today replaces no file, so keeps none: MIDNIGHT.BAK then
      // stops nothing, here or in TALLYGEN.
      {"a file where MIDNIGHT.BAK belongs, the update done today",
       false,
       [] {
         setLine("dayfile.dat", 1, "12-22-2026");
         writeHere("MIDNIGHT.BAK", "not a folder");
       },
       {},
       0,
       {"kept nights: MIDNIGHT.BAK: Path/File access error (a file where the folder of the kept "
        "nights belongs; it is never followed: remove it, then run again); MIDNIGHT's next update "
        "stops there"}},
      {"a file where MIDNIGHT.BAK belongs, for TALLYGEN",
       true,
       [] { writeHere("MIDNIGHT.BAK", "not a folder"); },
       {},
       0,
       {"kept nights: MIDNIGHT.BAK: Path/File access error (a file where the folder of the kept "
        "nights belongs; it is never followed: remove it, then run again); MIDNIGHT's next update "
        "stops there"}},
      {"a configuration with a drive path and HTML= twice, a history damaged twice, a page on "
       "a game file",
       true,
       [] {
         writeHere("TALLYGEN.CFG", crlf({"Board", "C:\\BBS\\B.TXT", "stock.dat", "10", "HTML=a.htm",
                                         "html=b.htm"}));
         writeHere("TALLYGEN.DAT", crlf({" 3", "12-21-2026", "A,1,1", "", "B,2,2,3"}));
       },
       {"TALLYGEN: TALLYGEN.CFG: Bad file name or number (line 2, the plain bulletin's path, "
        "C:\\BBS\\B.TXT, names a Windows drive, which this system does not have; write the path "
        "as this system does, such as /BBS/B.TXT)",
        "TALLYGEN: TALLYGEN.CFG: Bad file name or number (line 6, HTML= again after line 5; give "
        "each page once)",
        "TALLYGEN: TALLYGEN.DAT: " + pastEnd +
            " (line 4 is empty, where record 2 belongs; TALLYGEN.DAT is TALLYGEN's own file: "
            "removing it lets the next run start it afresh, at the cost of one day's changes)",
        "TALLYGEN: TALLYGEN.DAT: " + pastEnd +
            " (line 5, record 3, has 4 fields where 3 belong; TALLYGEN.DAT is TALLYGEN's own "
            "file: removing it lets the next run start it afresh, at the cost of one day's "
            "changes)",
        "TALLYGEN: stock.dat: Path/File access error (that is the game's file stock.dat; a "
        "bulletin never replaces it)"},
       73,
       {"writes: a.htm (the web page, HTML=): may be replaced"}},
      {"two players past any net worth, the day file missing",
       true,
       [] {
         std::string players = withField(readHere("qrvuser.dat"), 2, 2, "3000000000");
         writeHere("qrvuser.dat", withField(players, 5, 2, "-3000000000"));
         std::filesystem::remove("dayfile.dat");
       },
       {"TALLYGEN: qrvuser.dat: Overflow (net worth of Mira Castellane)",
        "TALLYGEN: qrvuser.dat: Overflow (net worth of Quill Hartmann)",
        "TALLYGEN: DAYFILE.DAT: File not found (looked for in "},
       65,
       {}},
      {"the sample game for TALLYGEN",
       true,
       [] {},
       {},
       0,
       {"writes: BULLETIN.TXT (the plain bulletin, line 2): may be replaced",
        "writes: BULLETIN.ANS (the ANSI bulletin, line 3): may be replaced"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    for (const auto& e : std::filesystem::directory_iterator(dir_)) std::filesystem::remove_all(e);
    copyFolder(QX_SAMPLE_DIR, dir_);
    row.breakIt();
    const ProcessResult check = checkBesideRun(row.tallygen);
    EXPECT_EQ(check.exitStatus, row.status) << check.out;
    const std::vector<std::string> problems =
        problemsIn(check.out, row.tallygen ? "TALLYGEN" : "MIDNIGHT");
    ASSERT_EQ(problems.size(), row.problems.size()) << check.out;
    for (std::size_t i = 0; i < problems.size(); ++i) {
      EXPECT_EQ(problems[i].rfind(row.problems[i], 0), 0u) << problems[i];
    }
    const auto lines = linesOf(check.out);
    for (const auto& finding : row.findings) {
      EXPECT_NE(std::find(lines.begin(), lines.end(), finding), lines.end()) << finding << "\n"
                                                                             << check.out;
    }
    for (const auto& line : row.unsaid) {
      EXPECT_EQ(std::find(lines.begin(), lines.end(), line), lines.end()) << line << "\n"
                                                                          << check.out;
    }
  }
}

// A run in progress beside the check: the lock file of a live process (this
// test's) and the folder's advisory lock held. The check says so, ends as a
// run that waited would, and still takes and changes nothing.
TEST_F(Check, SaysARunIsInProgressAndTakesNothingFromIt) {
  write("midnight.lock", lockOf(::getpid()));
  const int folder = ::open(dir_.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(folder, 0);
  ASSERT_EQ(::flock(folder, LOCK_EX | LOCK_NB), 0);
  for (const bool tallygen : {false, true}) {
    SCOPED_TRACE(tallygen ? "TALLYGEN" : "MIDNIGHT");
    const auto before = wholeState(dir_);
    ProcessOptions o;
    o.cwd = dir_;
    o.fakeTime = kNight;
    const ProcessResult check =
        runProcess(tallygen ? tallygenPath() : midnightPath(), {"--check"}, o);
    EXPECT_EQ(wholeState(dir_), before);
    EXPECT_EQ(check.exitStatus, 75) << check.out;
    const std::string program = tallygen ? "TALLYGEN" : "MIDNIGHT";
    const auto problems = problemsIn(check.out, program);
    ASSERT_EQ(problems.size(), 1u) << check.out;
    EXPECT_NE(problems[0].find(program + ": " + dir_ +
                               "/midnight.lock: Game folder in use "
                               "(midnight.lock is held by process " +
                               std::to_string(::getpid()) +
                               " of this machine, which still runs: a run is in progress"),
              std::string::npos)
        << problems[0];
  }
  ::close(folder);
}

// An update stopped between its renames, then play: the check says what the
// next run does with it and which file holds which night, and changes none.
TEST_F(Check, SaysWhatTheNextRunDoesWithAnInterruptedUpdate) {
  const std::string day = read("dayfile.dat"), stock = read("stock.dat");
  const std::string players = read("qrvuser.dat");
  const std::vector<FileContent> update{{"dayfile.dat", setLineOf(day, 1, "12-22-2026")},
                                        {"stock.dat", withField(stock, 1, 9, " 77")},
                                        {"qrvuser.dat", withField(players, 2, 2, " 5")}};
  StopBeforeRename ops(3);  // the record, then dayfile.dat: stopped before stock.dat
  {
    UsingFileOps use(ops);
    EXPECT_THROW(replaceFilesCommitted(update, kCommitRecord), Stopped);
  }
  ProcessResult check = checkBesideRun(false);
  EXPECT_EQ(check.exitStatus, 0);
  EXPECT_NE(check.out.find("interrupted update: midnight.commit: the next run finishes it, so "
                           "every game file holds the new night: dayfile.dat holds the new "
                           "night; stock.dat holds the night before: its new version is put "
                           "in place; qrvuser.dat holds the night before: its new version is "
                           "put in place"),
            std::string::npos)
      << check.out;

  write("qrvuser.dat", withField(players, 3, 2, " 9"));  // a trade since
  check = checkBesideRun(false);
  EXPECT_EQ(check.exitStatus, 0);
  EXPECT_NE(check.out.find("the next run undoes it (qrvuser.dat has changed since), so every "
                           "game file holds the night before: dayfile.dat holds the new night: "
                           "its kept version is put back"),
            std::string::npos)
      << check.out;

  write("dayfile.dat", setLineOf(read("dayfile.dat"), 2, "Played on"));  // and on the new night
  check = checkBesideRun(true);
  EXPECT_EQ(check.exitStatus, 65);
  const auto problems = problemsIn(check.out, "TALLYGEN");
  ASSERT_FALSE(problems.empty()) << check.out;
  EXPECT_EQ(problems[0].find("TALLYGEN: midnight.commit: Interrupted update cannot be finished "
                             "or undone (dayfile.dat holds the new night and was played on "
                             "since;"),
            0u)
      << problems[0];
}

}  // namespace
}  // namespace qx::test
