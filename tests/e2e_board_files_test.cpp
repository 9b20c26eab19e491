// Boards that move to these programs bring files other tools wrote: the
// configuration as sysops keep it, a clock that was ahead once, damage inside
// the game files, and the nightly examples after a night that failed.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <tuple>

#include "tests/program_fixture.h"

namespace qx::test {
namespace {

constexpr const char* kNight = "2026-12-22 00:05:00";
constexpr const char* kMorning = "2026-12-22 00:10:00";
const std::string kBoard = "The Harbour Light BBS\r\n";

class BoardFiles : public Programs {
 protected:
  std::map<std::string, std::string> files() {
    auto s = snapshot(dir_);
    return {s.begin(), s.end()};
  }
  std::string replaced(std::string bytes, const std::string& from, const std::string& to) {
    const std::size_t at = bytes.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) bytes.replace(at, from.size(), to);
    return bytes;
  }
};

// Each configuration form through TALLYGEN: which files it writes, and that
// nothing a note or a DOS byte names becomes one.
TEST_F(BoardFiles, ConfigurationsAsSysopsKeepThem) {
  const std::string four = kBoard + "BULLETIN.TXT\r\nBULLETIN.ANS\r\n10\r\n";
  struct Case {
    const char* what;
    std::string config;
    std::vector<std::string> written;  // besides TALLYGEN.DAT
    int status = 0;
    std::string failure = {};
  };
  const Case cases[] = {
      {"six or more lines: notes after line 4",
       four + "notes.txt\r\njunk line five\r\nstandings.json\r\n",
       {"BULLETIN.ANS", "BULLETIN.TXT"}},
      {"keyword lines",
       four + "HTML=standings.html\r\nJSON=standings.json\r\n",
       {"BULLETIN.ANS", "BULLETIN.TXT", "standings.html", "standings.json"}},
      {"keywords in any case and order, notes between",
       four + "a note\r\n json = s.json\r\nanother\r\nHtml =s.html \r\n",
       {"BULLETIN.ANS", "BULLETIN.TXT", "s.html", "s.json"}},
      {"byte 26 after the last line", four + "\x1a", {"BULLETIN.ANS", "BULLETIN.TXT"}},
      {"byte 26 before a keyword", four + "\x1aHTML=s.html\r\n", {"BULLETIN.ANS", "BULLETIN.TXT"}},
      {"byte-order mark", "\xEF\xBB\xBF" + four, {"BULLETIN.ANS", "BULLETIN.TXT"}},
      {"the same keyword twice",
       four + "HTML=a.html\r\nHTML=b.html\r\n",
       {},
       73,
       "TALLYGEN: TALLYGEN.CFG: Bad file name or number (line 6, HTML= again after line 5; give "
       "each page once)"},
      {"a drive letter",
       kBoard + "C:\\BBS\\GEN\\BULLETIN.TXT\r\nBULLETIN.ANS\r\n10\r\n",
       {},
       73,
       "TALLYGEN: TALLYGEN.CFG: Bad file name or number (line 2, the plain bulletin's path, "
       "C:\\BBS\\GEN\\BULLETIN.TXT, names a Windows drive, which this system does not have; "
       "write the path as this system does, such as /BBS/GEN/BULLETIN.TXT)"},
      {"a server",
       four + "JSON=\\\\bbs\\www\\s.json\r\n",
       {},
       73,
       "TALLYGEN: TALLYGEN.CFG: Bad file name or number (line 5, JSON=, \\\\bbs\\www\\s.json, "
       "names a Windows server"},
      {"a drive's root",
       kBoard + "BULLETIN.TXT\r\n\\GEN\\BULLETIN.ANS\r\n10\r\n",
       {},
       73,
       "starts at the root of a Windows drive"},
  };
  const auto before = files();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& [name, bytes] : files()) std::filesystem::remove(name);
    for (const auto& [name, bytes] : before) write(name, bytes);
    write("TALLYGEN.CFG", c.config);
    ProcessResult r = tallygen(kMorning);
    EXPECT_EQ(r.exitStatus, c.status) << r.err;
    if (c.status != 0) {
      EXPECT_NE(r.err.find(c.failure), std::string::npos) << r.err;
      auto now = files();
      now.erase("TALLYGEN.CFG");
      auto was = before;
      was.erase("TALLYGEN.CFG");
      EXPECT_TRUE(now == was) << "a file changed";
      continue;
    }
    std::vector<std::string> added;
    for (const auto& name : listing()) {
      if (!before.count(name) && name != "TALLYGEN.CFG") added.push_back(name);
    }
    EXPECT_EQ(added, c.written);
    const std::string plain = read("BULLETIN.TXT");
    EXPECT_NE(plain.find("Current Standings on The Harbour Light BBS for"), std::string::npos);
    EXPECT_EQ(plain.find("\xEF\xBB\xBF"), std::string::npos);
  }
}

// A configuration from a Windows board: its folders are folders here, found
// whatever their letter case.
TEST_F(BoardFiles, AWindowsBoardsFoldersAreFoldersHere) {
  std::filesystem::create_directories("gen/Web");
  write("TALLYGEN.CFG", kBoard + "GEN\\BULLETIN.TXT\r\n.\\gen\\BULLETIN.ANS\r\n10\r\n" +
                            "HTML=Gen\\WEB\\standings.html\r\n");
  ProcessResult r = tallygen(kMorning);
  ASSERT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_NE(r.out.find("Updating GEN/BULLETIN.TXT & ./gen/BULLETIN.ANS"), std::string::npos)
      << r.out;
  for (const char* page : {"gen/BULLETIN.TXT", "gen/BULLETIN.ANS", "gen/Web/standings.html"}) {
    EXPECT_TRUE(exists(page)) << page;
  }
  for (const auto& name : listing()) EXPECT_EQ(name.find('\\'), std::string::npos) << name;
}

// The clock was ahead for one night: the refusal says how to end it, and the
// line it spells out ends it.
TEST_F(BoardFiles, AClockThatWasAheadOnce) {
  write("dayfile.dat", replaced(read("dayfile.dat"), "12-21-2026", "12-30-2026"));
  const auto before = files();
  ProcessResult m = midnight(kNight);
  EXPECT_EQ(m.exitStatus, 75);
  EXPECT_NE(m.err.find("dayfile.dat is dated 12-30-2026, after today 12-22-2026; nothing was "
                       "changed. If the clock is wrong, set it."),
            std::string::npos)
      << m.err;
  EXPECT_NE(m.err.find("(line 1 of dayfile.dat: 12-21-2026)"), std::string::npos) << m.err;
  EXPECT_TRUE(files() == before);
  write("dayfile.dat", replaced(read("dayfile.dat"), "12-30-2026", "12-21-2026"));
  m = midnight(kNight);
  EXPECT_EQ(m.exitStatus, 0) << m.err;
  EXPECT_EQ(splitCrlf(read("dayfile.dat"))[0], "12-22-2026");
}

// The bulletins' time rounds to the second but never into a day its date
// has not reached.
TEST_F(BoardFiles, TheTimeAndTheDateNameOneMoment) {
  const std::pair<const char*, const char*> cases[] = {
      {"2026-12-21 23:59:59.7", "at 23:59:59 on 12-21-2026"},
      {"2026-12-21 23:59:59.2", "at 23:59:59 on 12-21-2026"},
      {"2026-12-21 12:59:59.7", "at 13:00:00 on 12-21-2026"},
      {"2026-12-22 00:00:00.2", "at 00:00:00 on 12-22-2026"},
  };
  for (const auto& [when, shown] : cases) {
    SCOPED_TRACE(when);
    ProcessResult r = tallygen(when);
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_EQ(splitCrlf(read("BULLETIN.TXT"))[2],
              std::string("Price for Selected Stocks ") + shown);
  }
}

// Damage inside a game file stops both programs at the line it is on.
TEST_F(BoardFiles, DamageIsReportedWhereItIs) {
  const std::string players = read("qrvuser.dat");
  const std::string stocks = read("stock.dat");
  const std::string history = read("TALLYGEN.DAT");
  std::vector<std::string> lines = splitCrlf(players);
  const std::string fourth = lines[4];
  const std::string cut = fourth.substr(0, fourth.find(',', fourth.find(',') + 1));
  struct Case {
    const char* file;
    std::string bytes;
    bool midnightReads;
    std::string report;
  };
  const Case cases[] = {
      {"qrvuser.dat", replaced(players, "\r\n" + lines[3], "\r\n\r\n" + lines[3]), true,
       "qrvuser.dat: Data past the last record (line 4 is empty, where player record 3 "
       "belongs)"},
      {"qrvuser.dat", replaced(players, fourth, cut), true,
       "qrvuser.dat: Input past end of file (line 5, player record 4, has 2 fields where 18 "
       "belong)"},
      {"qrvuser.dat", replaced(players, "Tobias Wren,", "Wren, Tobias,"), true,
       "qrvuser.dat: Data past the last record (line 3, player record 2, has 19 fields where 18 "
       "belong: the name \"Wren, Tobias\" holds a comma)"},
      {"stock.dat", replaced(stocks, "\r\nCopperfield", "\r\n\r\nCopperfield"), true,
       "stock.dat: Data past the last record (line 3 is empty, where stock record 3 belongs)"},
      {"TALLYGEN.DAT", history.substr(0, history.find("\r\nOdalys") + 2), false,
       "TALLYGEN.DAT: Input past end of file (the file ends in record 2 of 11, after line 3; "
       "TALLYGEN.DAT is TALLYGEN's own file: removing it lets the next run start it afresh, at "
       "the cost of one day's changes)"},
      {"TALLYGEN.DAT", replaced(history, "Odalys Ferro, 118500 , 116020 ", "Odalys Ferro, 118500"),
       false,
       "TALLYGEN.DAT: Input past end of file (line 4, record 2, has 2 fields where 3 belong; "
       "TALLYGEN.DAT is TALLYGEN's own file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.report);
    write("qrvuser.dat", players);
    write("stock.dat", stocks);
    write("TALLYGEN.DAT", history);
    write(c.file, c.bytes);
    const auto before = files();
    for (bool isMidnight : {true, false}) {
      if (isMidnight && !c.midnightReads) continue;
      ProcessResult r = isMidnight ? midnight(kNight) : tallygen(kMorning);
      EXPECT_EQ(r.exitStatus, 65) << r.err;
      EXPECT_NE(r.err.find(c.report), std::string::npos) << r.err;
      EXPECT_EQ(r.err.find("may hold a comma"), std::string::npos) << r.err;
      EXPECT_TRUE(files() == before) << "a file changed";
    }
  }
}

// Every case clash of the files a program works on, in one message.
TEST_F(BoardFiles, EveryCaseClashAtOnce) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> twins;  // the twin, the game's file
    std::string midnightReport, tallygenReport;
  };
  const Case cases[] = {
      {{{"DAYFILE.DAT", "dayfile.dat"}},
       "dayfile.dat: Ambiguous file name (matches DAYFILE.DAT, dayfile.dat)\n",
       "DAYFILE.DAT: Ambiguous file name (matches DAYFILE.DAT, dayfile.dat)\n"},
      {{{"DAYFILE.DAT", "dayfile.dat"}, {"Stock.dat", "stock.dat"}, {"QRVUSER.DAT", "qrvuser.dat"}},
       "stock.dat: Ambiguous file name (matches Stock.dat, stock.dat; dayfile.dat matches "
       "DAYFILE.DAT, dayfile.dat; qrvuser.dat matches QRVUSER.DAT, qrvuser.dat)\n",
       "stock.dat: Ambiguous file name (matches Stock.dat, stock.dat; qrvuser.dat matches "
       "QRVUSER.DAT, qrvuser.dat; DAYFILE.DAT matches DAYFILE.DAT, dayfile.dat)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.twins.size());
    for (const auto& [twin, file] : c.twins) write(twin, read(file));
    for (bool isMidnight : {true, false}) {
      ProcessResult r = isMidnight ? midnight(kNight) : tallygen(kMorning);
      EXPECT_EQ(r.exitStatus, 65);
      EXPECT_EQ(r.err,
                (isMidnight ? "MIDNIGHT: " + c.midnightReport : "TALLYGEN: " + c.tallygenReport));
    }
    for (const auto& [twin, file] : c.twins) std::filesystem::remove(twin);
  }
}

// The nightly examples run TALLYGEN after a MIDNIGHT that failed (the day's
// trades still move the standings), and the failure still reaches the sysop.
TEST_F(BoardFiles, TheNightlyExamplesRunTallygenAfterAFailedMidnight) {
  std::filesystem::create_directory("bin");
  std::filesystem::create_symlink(midnightPath(), "bin/MIDNIGHT");
  std::filesystem::create_symlink(tallygenPath(), "bin/TALLYGEN");
  const auto example = [&](const char* name, const std::string& prefix) {
    std::ifstream in(std::string(QX_SOURCE_DIR) + "/packaging/linux/" + name);
    std::string line;
    while (std::getline(in, line)) {
      if (line.rfind(prefix, 0) == 0) return line.substr(prefix.size());
    }
    ADD_FAILURE() << "no line starting " << prefix << " in " << name;
    return std::string();
  };
  const auto filled = [&](std::string command) {
    const std::string games = "@QX_GAMES_DIR@";
    for (std::size_t at; (at = command.find(games)) != std::string::npos;) {
      command.replace(at, games.size(), dir_ + "/bin");
    }
    for (std::size_t at; (at = command.find("$$")) != std::string::npos;) command.erase(at, 1);
    const std::size_t folder = command.find("/srv/bbs/quorvane");
    if (folder != std::string::npos) command.replace(folder, 17, dir_);
    return command;
  };
  // crontab: the command after the five time fields, from anywhere; the
  // service: sh -c's script, in its WorkingDirectory.
  std::string cron = example("crontab.in", "5 0 * * *  ");
  std::string service = example("quorvane-nightly.service.in", "ExecStart=/bin/sh -c '");
  ASSERT_FALSE(service.empty());
  service.pop_back();  // the closing quote
  write("dayfile.dat", replaced(read("dayfile.dat"), "12-21-2026", "12-30-2026"));
  for (const auto& [what, script, status] :
       {std::tuple{"cron", filled(cron), 0}, std::tuple{"service", filled(service), 75}}) {
    SCOPED_TRACE(what);
    std::filesystem::remove("tallygen.log");
    std::filesystem::remove("BULLETIN.TXT");
    ProcessOptions o;
    o.cwd = std::string(what) == "cron" ? "/" : dir_;
    o.fakeTime = kNight;
    ProcessResult r = runProcess("/bin/sh", {"-c", script}, o);
    EXPECT_NE(r.err.find("MIDNIGHT: dayfile.dat: Dated after today"), std::string::npos) << r.err;
    EXPECT_TRUE(exists("BULLETIN.TXT")) << "TALLYGEN did not run";
    if (std::string(what) == "cron") {
      EXPECT_NE(read("tallygen.log").find("Returning to PCBoard..."), std::string::npos);
    } else {
      EXPECT_EQ(r.exitStatus, status) << "the service does not fail with MIDNIGHT's status";
    }
  }
}

}  // namespace
}  // namespace qx::test
