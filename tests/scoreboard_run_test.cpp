#include "tallygen/scoreboard_run.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "game/run_error.h"
#include "platform/platform.h"
#include "tallygen/command_line.h"
#include "tests/test_support.h"

namespace qx {
namespace {

class ScoreboardRun : public test::ScratchDir {
 protected:
  // The base comes first: writeGame() uses relative names, so the scratch folder has to be in
  // place before it runs.
  void SetUp() override {
    test::ScratchDir::SetUp();
    writeGame();
  }

  // The test game and its configuration in the current folder.
  void writeGame() {
    std::string stocks;
    for (int k = 1; k <= 15; ++k) {
      // The ninth field is the price. Only Company 1 costs 12.5, which makes Alpha's 10 shares
      // worth 125; the others cost 10.
      stocks += "Company " + std::to_string(k) + ",SY" + std::to_string(k) +
                ",1000,100,60,40,0,0," + (k == 1 ? "12.5" : "10") + ",10,10,10,10\r\n";
    }
    write("stock.dat", stocks);
    // Net worths come to 1000 + 10 x 12.5 = 1125 for Alpha, 500 for Oswin Trell and 2000 for
    // Gamma. The file isn't in that order, so a history listing Gamma, Alpha, Oswin Trell shows
    // that the sort took place.
    write("qrvuser.dat", test::crlf({" 3 ", "Alpha,1000,12-20-2026,10,0,0,0,0,0,0,0,0,0,0,0,0,0,0",
                                     "Oswin Trell,500,12-21-2026,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0",
                                     "Gamma,2000,12-19-2026,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0"}));
    write("dayfile.dat", test::crlf({"12-21-2026", "Rates cut, markets up", " 50", " 49", " 48",
                                     " 47", " 46", " 1", "0"}));
    write("TALLYGEN.CFG", test::crlf({"Test BBS", "PLAIN.TXT", "COLOR.ANS", "10"}));
  }

  std::vector<std::string> run(const std::string& date, std::vector<std::string> args = {}) {
    // 75600 is 21:00:00 in seconds (21 x 3600). The seed check below uses the same number, so the
    // two must change together.
    test::FixedClock clock(date, "21:00:00", 75600);
    // With 15 stocks the draws fit floor(r x 15) + 1: 0.0 gives 1, 0.1 gives 2, 0.2 gives 4, 0.3
    // gives 5 and 0.4 gives 7. These are the five symbols in expectedLines().
    test::ScriptedRandom random({0.0, 0.1, 0.2, 0.3, 0.4});
    test::RecordingProgress console;
    ScoreboardEnv env{{clock, random}, console};
    EXPECT_EQ(runScoreboard(args, env), 0);
    // Comparing with a list of one also fails when the run seeds twice or not at all.
    EXPECT_EQ(random.seeds, std::vector<std::uint64_t>{clockSeed(date, 75600, 0)});
    return console.lines;
  }

  // The console output of a complete run on the test game, in order. `shift` adds the one line
  // that depends on the history's date: it is expected when the stored date is an earlier day, not
  // on a second run the same day, nor on a first run, which starts from a history dated today.
  std::vector<std::string> expectedLines(bool shift) {
    std::vector<std::string> lines{
        "<clear>",
        "QuorvaneExchange Scoreboard Generator                            [Version 3.5]",
        "",
        "Opening [TALLYGEN.CFG] as the Configuration File...",
        "Fetching Yesterday's Net Worths from TALLYGEN.DAT file....",
        "Reading the Current Stock Values...",
        "Reading the Current Player Information...."};
    if (shift) lines.push_back("Shifting Net Worth System Data.... (Once a Day)");
    for (const char* l :
         {"Calculating net worths for each User...", "Sorting for Display...",
          "Storing NEW Net Worth Stockholder Data....", "Selecting 5 Random Stocks for Display....",
          "     SY1 at  12.5 ", "     SY2 at  10 ", "     SY4 at  10 ", "     SY5 at  10 ",
          "     SY7 at  10 ", "Fetching the Daily News Item & Quorvane Index Values....",
          "Today's Top News:", "     Rates cut, markets up", "Updating PLAIN.TXT & COLOR.ANS",
          "Closing all Files...", "Returning to PCBoard..."}) {
      lines.emplace_back(l);
    }
    return lines;
  }
};

TEST_F(ScoreboardRun, FirstRunSecondRunAndNextDay) {
  EXPECT_EQ(run("12-22-2026"), expectedLines(false));
  // The first number is yesterday's worth and the second is today's. A player with no earlier
  // record gets -1. Oswin Trell has 1 because the initial history, made when there is none, holds
  // the record "Oswin Trell,1,1".
  EXPECT_EQ(read("TALLYGEN.DAT"), test::crlf({" 3 ", "12-22-2026", "Gamma,-1 , 2000 ",
                                              "Alpha,-1 , 1125 ", "Oswin Trell, 1 , 500 "}));
  EXPECT_TRUE(exists("PLAIN.TXT"));
  EXPECT_TRUE(exists("COLOR.ANS"));

  // Alpha's shares gain during the day; yesterday stays as the first run found it.
  std::string players = read("qrvuser.dat");
  // The replaced text is 10 characters long. The second field rises by 100, so today's worth
  // becomes 1100 + 125 = 1225.
  players.replace(players.find("Alpha,1000"), 10, "Alpha,1100");
  write("qrvuser.dat", players);
  EXPECT_EQ(run("12-22-2026"), expectedLines(false));
  EXPECT_EQ(read("TALLYGEN.DAT"), test::crlf({" 3 ", "12-22-2026", "Gamma,-1 , 2000 ",
                                              "Alpha,-1 , 1225 ", "Oswin Trell, 1 , 500 "}));

  // The stored date is now a day old, so each player's latest worth moves to yesterday's place and
  // the -1 entries go. Nothing else changed, so both numbers are equal and the bulletin shows
  // 0.0%.
  EXPECT_EQ(run("12-23-2026"), expectedLines(true));
  EXPECT_EQ(read("TALLYGEN.DAT"), test::crlf({" 3 ", "12-23-2026", "Gamma, 2000 , 2000 ",
                                              "Alpha, 1225 , 1225 ", "Oswin Trell, 500 , 500 "}));
  std::string plain = read("PLAIN.TXT");
  EXPECT_NE(
      plain.find("Alpha                    12-20-26         $1,225.00         $1,225.00    0.0%"),
      std::string::npos);
}

// With the web lines in the configuration, the page and the JSON file land
// with the history and both bulletins, and say what the bulletins say.
TEST_F(ScoreboardRun, TheWebLinesWriteThePageAndTheJsonFileToo) {
  write("TALLYGEN.CFG", test::crlf({"Test BBS", "PLAIN.TXT", "COLOR.ANS", "10", "JSON=web.json",
                                    "HTML=standings.html"}));
  std::vector<std::string> lines = expectedLines(false);
  lines.insert(lines.end() - 2, "Updating standings.html & web.json");
  EXPECT_EQ(run("12-22-2026"), lines);
  const std::string page = read("standings.html"), json = read("web.json");
  EXPECT_EQ(page.rfind("<!DOCTYPE html>\n<html lang=\"en\">", 0), 0u);
  EXPECT_NE(page.find("<title>Current Standings on Test BBS for QuorvaneExchange</title>"),
            std::string::npos);
  EXPECT_NE(json.find("\"name\": \"Gamma\", \"lastTraded\": \"12-19-26\", \"netWorth\": 2000.00"),
            std::string::npos)
      << json;
  EXPECT_NE(json.find("\"topNews\": \"Rates cut, markets up\""), std::string::npos);
  // Without them, nothing of the kind is written: notes after line 4 name no file.
  ::unlink("standings.html");
  write("TALLYGEN.CFG",
        test::crlf({"Test BBS", "PLAIN.TXT", "COLOR.ANS", "10", "standings.html", "HTML="}));
  EXPECT_EQ(run("12-22-2026"), expectedLines(false));
  EXPECT_FALSE(exists("standings.html"));
}

// The configuration read is protected under its own name, whatever it is.
TEST_F(ScoreboardRun, TheConfigurationReadIsNeverABulletin) {
  // The configuration names itself as the plain bulletin. Writing that bulletin would destroy it,
  // so the run has to refuse and leave its bytes as they were.
  const std::string config = test::crlf({"Test BBS", "my.cfg", "COLOR.ANS", "10"});
  write("my.cfg", config);
  test::FixedClock clock("12-22-2026", "21:00:00");
  test::ScriptedRandom random({0.0, 0.1, 0.2, 0.3, 0.4});
  test::RecordingProgress console;
  ScoreboardEnv env{{clock, random}, console};
  test::expectRunError([&] { runScoreboard({"my.cfg"}, env); }, "Path/File access error", "my.cfg",
                       {.exitStatus = kExitCantCreate, .detailHas = "MY.CFG"});
  EXPECT_EQ(read("my.cfg"), config);
}

// MIDNIGHT.BAK's nights go back as the game's files: no page goes in it,
// by its own name, another spelling, a link to it or to a file in it.
TEST_F(ScoreboardRun, NoPageGoesWhereTheNightsAreKept) {
  std::filesystem::create_directory("MIDNIGHT.BAK");
  write("MIDNIGHT.BAK/20261222.stock.dat", "kept");
  // A link to it where the system makes them (Windows needs a right for it).
  std::error_code noLinks;
  std::filesystem::create_directory_symlink("MIDNIGHT.BAK", "nights", noLinks);
  std::vector<std::string> pages{"MIDNIGHT.BAK/20261222.stock.dat", "midnight.bak/NEW.ANS"};
  if (!noLinks) pages.push_back("nights/20261222.stock.dat");
  // A link outside it to a file in it.
  std::filesystem::create_symlink("MIDNIGHT.BAK/20261222.stock.dat", "kept.ans", noLinks);
  if (!noLinks) pages.push_back("kept.ans");
  for (const std::string& page : pages) {
    SCOPED_TRACE(page);
    write("TALLYGEN.CFG", test::crlf({"Test BBS", "PLAIN.TXT", page, "10"}));
    test::FixedClock clock("12-22-2026", "21:00:00");
    test::ScriptedRandom random({0.0, 0.1, 0.2, 0.3, 0.4});
    test::RecordingProgress console;
    ScoreboardEnv env{{clock, random}, console};
    test::expectRunError([&] { runScoreboard({}, env); }, "Path/File access error", page,
                         {.exitStatus = kExitCantCreate, .detailHas = "where MIDNIGHT keeps"});
    EXPECT_EQ(read("MIDNIGHT.BAK/20261222.stock.dat"), "kept");
    EXPECT_FALSE(exists("PLAIN.TXT"));
  }
}

// The argument has a leading space and is lower case. The console shows it without the space and
// in capitals, while the file on disk is still my.cfg, so it is found only if case is ignored.
TEST_F(ScoreboardRun, ConfigNameFromTheCommandLineFoundIgnoringCase) {
  write("my.cfg", read("TALLYGEN.CFG"));
  ::unlink("TALLYGEN.CFG");
  std::vector<std::string> lines = run("12-22-2026", {" my.cfg"});
  EXPECT_EQ(lines[3], "Opening [MY.CFG] as the Configuration File...");
}

// The front door answers a lone "--help" or "--version"; every other command
// line, however like them, names a configuration, with nothing written.
TEST_F(ScoreboardRun, EveryOtherCommandLineNamesAConfiguration) {
  ::unlink("TALLYGEN.CFG");
  struct Case {
    std::vector<std::string> args;
    const char* configName;  // the configuration the run looks for
  };
  const Case cases[] = {
      {{"--HELP"}, "--HELP"},
      {{"--Version"}, "--VERSION"},
      {{" --help"}, "--HELP"},
      {{"--help "}, "--HELP "},
      {{"--help", "my.cfg"}, "--HELP MY.CFG"},
      {{"--version", "--help"}, "--VERSION --HELP"},
      {{"--helpx"}, "--HELPX"},
      {{"-h"}, "-H"},
      {{"help"}, "HELP"},
  };
  const std::vector<std::string> folder = listing();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : ""));
    test::FixedClock clock("12-22-2026", "21:00:00");
    test::ScriptedRandom random({});
    test::RecordingProgress console;
    ScoreboardEnv env{{clock, random}, console};
    test::expectRunError([&] { runScoreboard(c.args, env); }, "File not found", c.configName,
                         {.exitStatus = kExitNoInput});
    ASSERT_GE(console.lines.size(), 4u);
    EXPECT_EQ(console.lines[0], "<clear>");
    EXPECT_EQ(console.lines[3],
              "Opening [" + std::string(c.configName) + "] as the Configuration File...");
    EXPECT_EQ(listing(), folder);
  }
}

TEST(CommandLine, UsageNamesTheArgumentTheFilesAndTheStatuses) {
  const std::string text = kTallygen.usage;
  for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
    EXPECT_LE(end - at, 79u) << text.substr(at, end - at);
  }
  EXPECT_EQ(text.back(), '\n');
  for (const char* word : {"configuration-file", "TALLYGEN.CFG", "TALLYGEN.DAT", "stock.dat",
                           "qrvuser.dat", "dayfile.dat", "standard output", "standard error",
                           "0 done", "65 ", "66 ", "73 ", "74 ", "75 "}) {
    EXPECT_NE(text.find(word), std::string::npos) << word;
  }
  EXPECT_TRUE(kTallygen.takesWords);
}

// The scoreboard's room is the limit: 300 players are all ranked and kept in
// the history; 301 are refused.
TEST_F(ScoreboardRun, ThreeHundredPlayersAreHeldAndOneMoreIsRefused) {
  for (const int count : {300, 301}) {
    SCOPED_TRACE(count);
    std::vector<std::string> lines{" " + std::to_string(count) + " "};
    for (int p = 1; p <= count; ++p) {
      lines.push_back("P" + std::to_string(p) + "," + std::to_string(p) +
                      ",12-21-2026,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0");
    }
    write("qrvuser.dat", test::crlf(lines));
    std::filesystem::remove("TALLYGEN.DAT");
    if (count <= 300) {
      run("12-22-2026");
      const std::vector<std::string> history = test::splitCrlf(read("TALLYGEN.DAT"));
      ASSERT_EQ(history.size(), static_cast<std::size_t>(count) + 2);
      EXPECT_EQ(history[2], "P300,-1 , 300 ");
      EXPECT_EQ(history.back(), "P1,-1 , 1 ");
    } else {
      // The draws of a whole run: one that goes on wrongly ends, and is seen.
      test::FixedClock clock("12-22-2026", "21:00:00", 75600);
      test::ScriptedRandom random({0.0, 0.1, 0.2, 0.3, 0.4});
      test::RecordingProgress console;
      ScoreboardEnv env{{clock, random}, console};
      test::expectRunError([&] { runScoreboard({}, env); }, "Too many players", "qrvuser.dat",
                           {.detailHas = "the file announces 301 players, at most 300 are held"});
    }
  }
}

// Each failure here comes before the history is stored. The " 301 " row has no player lines after
// the count, yet it expects "Too many players" and not the end of the file, so the count must be
// checked before the players are read.
TEST_F(ScoreboardRun, FailuresNameTheFileAndLeaveTheHistory) {
  struct Case {
    const char* file;
    std::string content;  // empty: the file is removed
    const char* failure;
  };
  const Case cases[] = {
      {"TALLYGEN.CFG", "", "File not found"},
      {"stock.dat", "", "File not found"},
      {"stock.dat", "a,b,c\r\n", "Input past end of file"},
      {"qrvuser.dat", "", "File not found"},
      {"qrvuser.dat", " 301 \r\n", "Too many players"},
      {"qrvuser.dat", " 2 \r\nAlpha,1\r\n", "Input past end of file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + c.failure);
    test::ScratchGame row;
    // Written again for each row, before the row's damage, so that damage from the row before
    // doesn't carry over.
    writeGame();
    // Dated the day before the run, so a run that got as far as storing would change both the date
    // and the record. Reading back the same bytes shows that it stopped earlier.
    write("TALLYGEN.DAT", test::crlf({" 1 ", "12-21-2026", "Alpha, 5 , 7 "}));
    if (c.content.empty()) {
      ::unlink(c.file);
    } else {
      write(c.file, c.content);
    }
    test::FixedClock clock("12-22-2026", "21:00:00");
    test::ScriptedRandom random({});
    test::RecordingProgress console;
    ScoreboardEnv env{{clock, random}, console};
    test::expectRunError([&] { runScoreboard({}, env); }, c.failure, c.file);
    EXPECT_EQ(read("TALLYGEN.DAT"), test::crlf({" 1 ", "12-21-2026", "Alpha, 5 , 7 "}));
    EXPECT_FALSE(exists("PLAIN.TXT"));
  }
}

// A value that cannot be held names the file that holds it: a net worth past
// 32 bits is the price's when one share at it is already past, else the player's.
TEST_F(ScoreboardRun, OverflowNamesTheFileHoldingTheValue) {
  struct Case {
    const char* file;
    int line, field;  // from 1
    const char* value;
    const char* report;
  };
  const Case cases[] = {
      {"stock.dat", 1, 9, "1e308",
       "stock.dat: Overflow (price of Company 1 in the net worth of Alpha)"},
      {"stock.dat", 1, 9, "3e9",
       "stock.dat: Overflow (price of Company 1 in the net worth of Alpha)"},
      {"stock.dat", 2, 9, "1e39", "stock.dat: Overflow (price of Company 2)"},  // held by nobody
      {"qrvuser.dat", 2, 4, "1e308", "qrvuser.dat: Overflow (net worth of Alpha)"},
      {"qrvuser.dat", 2, 4, "200000000", "qrvuser.dat: Overflow (net worth of Alpha)"},
      {"qrvuser.dat", 4, 2, "3e9", "qrvuser.dat: Overflow (net worth of Gamma)"},
      {"qrvuser.dat", 1, 1, "-1e39", "qrvuser.dat: Overflow (player count)"},
      {"TALLYGEN.CFG", 4, 1, "-1e39", "TALLYGEN.CFG: Overflow (most players to list)"},
      {"TALLYGEN.DAT", 1, 1, "1e39",
       "TALLYGEN.DAT: Overflow (record count; TALLYGEN.DAT is TALLYGEN's own file: removing it "
       "lets the next run start it afresh, at the cost of one day's changes)"},
      {"TALLYGEN.DAT", 3, 3, "1e10", "TALLYGEN.DAT: Overflow (yesterday's net worth of Alpha)"},
      {"dayfile.dat", 5, 1, "1e39", "DAYFILE.DAT: Overflow (index value out of range)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + c.value);
    test::ScratchGame row;
    writeGame();
    write("TALLYGEN.DAT", test::crlf({" 1 ", "12-21-2026", "Alpha, 5 , 7 "}));
    write(c.file, test::withField(read(c.file), c.line, c.field, c.value));
    test::FixedClock clock("12-22-2026", "21:00:00");
    test::ScriptedRandom random({0.0, 0.1, 0.2, 0.3, 0.4});
    test::RecordingProgress console;
    ScoreboardEnv env{{clock, random}, console};
    const std::string report = c.report;  // the file as TALLYGEN names it, then the rest
    if (const auto e = test::expectRunError([&] { runScoreboard({}, env); }, "Overflow",
                                            report.substr(0, report.find(':')))) {
      EXPECT_EQ(e->report("TALLYGEN"), "TALLYGEN: " + report);
    }
    EXPECT_FALSE(exists("PLAIN.TXT"));
  }
}

// With no TALLYGEN.DAT, the initial history is written before stock.dat is opened, and it stays
// when the run then fails. It carries today's date, so a later run on the same day doesn't shift.
TEST_F(ScoreboardRun, EarlyFailureLeavesTheInitialHistory) {
  ::unlink("stock.dat");
  test::FixedClock clock("12-22-2026", "21:00:00");
  test::ScriptedRandom random({});
  test::RecordingProgress console;
  ScoreboardEnv env{{clock, random}, console};
  test::expectRunError([&] { runScoreboard({}, env); }, "File not found", "stock.dat",
                       {.exitStatus = kExitNoInput});
  EXPECT_EQ(read("TALLYGEN.DAT"), " 1\r\n12-22-2026\r\nOswin Trell,1,1\r\n");
}

// The day file is read after the new history is stored, so this failure keeps the three new
// records but writes no bulletin.
TEST_F(ScoreboardRun, MissingDayFileComesAfterTheHistoryIsStored) {
  ::unlink("dayfile.dat");
  test::FixedClock clock("12-22-2026", "21:00:00");
  test::ScriptedRandom random({0.0, 0.1, 0.2, 0.3, 0.4});
  test::RecordingProgress console;
  ScoreboardEnv env{{clock, random}, console};
  // canonical() resolves links, so the expected folder is the real path even when the scratch
  // folder is reached through a link.
  test::expectRunError([&] { runScoreboard({}, env); }, "File not found", "DAYFILE.DAT",
                       {.exitStatus = kExitNoInput,
                        .detail = "looked for in " + std::filesystem::canonical(".").string()});
  // The first five characters are the whole count line: space, 3, space, CR, LF.
  EXPECT_EQ(read("TALLYGEN.DAT").substr(0, 5), " 3 \r\n");
  EXPECT_FALSE(exists("PLAIN.TXT"));
}

// The two bulletins are replaced together or not at all: the plain path is good in every row, but
// a bad second path must leave the old plain page too. "plain.txt" is refused as the same file as
// PLAIN.TXT in another case, and qrvuser.dat because the game itself needs it.
TEST_F(ScoreboardRun, ABulletinPathThatFailsLeavesBothPages) {
  struct Case {
    const char *plain, *ansi, *failure, *file;
  };
  // An empty path names no file: the configuration's line is named instead.
  const Case cases[] = {{"PLAIN.TXT", "nowhere/COLOR.ANS", "Path not found", "nowhere/COLOR.ANS"},
                        {"PLAIN.TXT", "", "Bad file name or number", "TALLYGEN.CFG"},
                        {"PLAIN.TXT", "plain.txt", "File already open", "plain.txt"},
                        {"PLAIN.TXT", "qrvuser.dat", "Path/File access error", "qrvuser.dat"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.plain) + " / " + c.ansi);
    write("TALLYGEN.CFG", test::crlf({"Test BBS", c.plain, c.ansi, "10"}));
    write("PLAIN.TXT", "old page");
    const std::string players = read("qrvuser.dat");
    ::unlink("TALLYGEN.DAT");
    // The history has been removed by now, so the " 3 " count checked below can only come from
    // this row's run.
    test::FixedClock clock("12-22-2026", "21:00:00");
    test::ScriptedRandom random({0.0, 0.1, 0.2, 0.3, 0.4});
    test::RecordingProgress console;
    ScoreboardEnv env{{clock, random}, console};
    test::expectRunError([&] { runScoreboard({}, env); }, c.failure, c.file,
                         {.exitStatus = kExitCantCreate});
    // The announcement is the last line, so the failure falls in the update step, before "Closing
    // all Files...".
    EXPECT_EQ(console.lines.back(), std::string("Updating PLAIN.TXT & ") + c.ansi);
    EXPECT_EQ(read("PLAIN.TXT"), "old page");
    EXPECT_EQ(read("qrvuser.dat"), players);
    // The history was stored at its step, before the pages.
    EXPECT_EQ(read("TALLYGEN.DAT").substr(0, 5), " 3 \r\n");
    // The full list also shows that no temporary file or kept old version stays behind.
    EXPECT_EQ(listing(), (std::vector<std::string>{"PLAIN.TXT", "TALLYGEN.CFG", "TALLYGEN.DAT",
                                                   "dayfile.dat", "qrvuser.dat", "stock.dat"}));
  }
}

}  // namespace
}  // namespace qx
