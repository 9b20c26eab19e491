#include "midnight/maintenance_run.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <optional>

#include "files/commit_record.h"
#include "files/file_names.h"
#include "files/file_read.h"
#include "files/file_replace.h"
#include "game/run_error.h"
#include "midnight/command_line.h"
#include "tests/test_support.h"
#include "window/primitives.h"

namespace qx {
namespace {

// Keeps a copy of each screen in the order shown and ignores pauses, so a run takes no waiting
// time.
class RecordingPresenter : public ScreenPresenter {
 public:
  void show(const TextScreen& s) override { screens.push_back(s); }
  void pause(int) override {}
  std::vector<TextScreen> screens;
};

std::string chars(const TextScreen& s, int row, int from, int to) {
  std::string t;
  for (int c = from; c <= to; ++c) t.push_back(static_cast<char>(s.at(row, c).character));
  return t;
}

class MaintenanceRun : public test::ScratchDir {
 protected:
  void SetUp() override {
    test::ScratchDir::SetUp();
    writeGame();
  }

  // The test game in the current folder.
  void writeGame() {
    std::vector<std::string> stocks;
    for (int k = 1; k <= 15; ++k) {
      std::string n = std::to_string(k);
      stocks.push_back("S" + n + ",K" + n + ",100,10,60,40,0,0,50,50,50,50,50");
    }
    // S2 at 80 is the stock that splits under the script, 2 for 1 at 40; S3 at 2 with a trend of
    // -1 is the one that folds and is re-issued at 50.
    stocks[1] = "S2,K2,100,10,95,30,0,0,80,50,50,50,50";
    stocks[2] = "S3,K3,100,10,60,40,0,-1,2,50,50,50,50";
    write("stock.dat", test::crlf(stocks));
    // Alpha and Gamma hold S2, so the split must double their fifth field (100 to 200, 25 to 50),
    // and the fold of S3 must clear their sixth. Gamma's x is no number and must still become 0;
    // Beta holds nothing and must come back unchanged.
    write("qrvuser.dat", test::crlf({" 3 ", "Alpha,1000,12-20-2026,1,100,7,1,1,1,1,1,1,1,1,1,1,1,1",
                                     "Beta,500,12-21-2026,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0",
                                     "Gamma,20,12-19-2026,0,25,x,0,0,0,0,0,0,0,0,0,0,0,0"}));
    // Nine lines and ten log entries make the 19 lines of a day file: date, top news, six figures,
    // a line carried over, then the log with the oldest entry first.
    std::vector<std::string> day{"12-21-2026", "Old news", " 50", " 49",    " 48",
                                 " 47",        " 46",      " 7",  "carried"};
    for (int d = 10; d <= 19; ++d)
      day.push_back("12-" + std::to_string(d) + "-2026---News " + std::to_string(d));
    write("dayfile.dat", test::crlf(day));
    std::vector<std::string> news{"Rates cut, markets up", "1,2.5"};
    for (int i = 2; i <= 90; ++i) {
      news.push_back("Headline " + std::to_string(i));
      news.push_back("0,0");
    }
    write("news.dat", test::crlf(news));
  }

  void run(const std::string& date, std::vector<double> script) {
    test::FixedClock clock(date, "00:05:00", 300);
    test::ScriptedRandom random(std::move(script));
    // A new recorder for each run, so firstShowing finds no screen of an earlier one. Pointers it
    // returned before are then no longer valid.
    presenter = RecordingPresenter{};
    MaintenanceEnv env{{clock, random}, presenter};
    EXPECT_EQ(runMaintenance(env), 0);
    // A draw left over means that the update took another path than the script was made for.
    EXPECT_EQ(random.left(), 0u);
  }

  std::vector<double> script() {
    // Seven draws, then a pair for each of stocks 4 to 15, 7 + 12 * 2 = 31 in all. The pair 0.5005
    // and 0.0 leaves those twelve at their price of 50 in the expected files.
    std::vector<double> d{0.0, 0.8005, 0.0, 0.5005, 0.5, 0.0, 0.0};
    for (int k = 4; k <= 15; ++k) {
      d.push_back(0.5005);
      d.push_back(0.0);
    }
    return d;
  }

  // The first screen showing the text at the status place.
  const TextScreen* firstShowing(const std::string& text) {
    for (const auto& s : presenter.screens) {
      // Compares only as many columns as the text has: 12 characters cover columns 20 to 31. A
      // longer status with the same start matches too, so trailing blanks in the text are needed
      // to prove that a name ends there.
      if (chars(s, 15, 20, 19 + static_cast<int>(text.size())) == text) return &s;
    }
    return nullptr;
  }

  RecordingPresenter presenter;
};

TEST_F(MaintenanceRun, WithoutATerminalNothingIsDrawnAndTheFilesAreTheSame) {
  // An invisible presenter that counts what it is asked to show.
  struct Unseen : ScreenPresenter {
    int shows = 0, pauses = 0;
    void show(const TextScreen&) override { ++shows; }
    void pause(int) override { ++pauses; }
    bool visible() const override { return false; }
  } unseen;
  // The game's bytes are kept so that the second, visible run starts from the same files as the
  // unseen one.
  std::vector<std::pair<std::string, std::string>> game;
  for (const auto& name : listing()) game.emplace_back(name, read(name));
  test::FixedClock clock("12-22-2026", "00:05:00", 300);
  test::ScriptedRandom random(script());
  MaintenanceEnv env{{clock, random}, unseen};
  EXPECT_EQ(runMaintenance(env), 0);
  EXPECT_EQ(unseen.shows, 0);
  EXPECT_EQ(unseen.pauses, 0);
  std::vector<std::pair<std::string, std::string>> headless;
  for (const auto& name : listing()) headless.emplace_back(name, read(name));

  for (const auto& [name, bytes] : game) write(name, bytes);
  run("12-22-2026", script());
  EXPECT_FALSE(presenter.screens.empty());
  for (const auto& [name, bytes] : headless) EXPECT_EQ(read(name), bytes) << name;
}

TEST_F(MaintenanceRun, OneUpdateWritesTheThreeFiles) {
  run("12-22-2026", script());
  EXPECT_EQ(read("dayfile.dat"),
            test::crlf({"12-22-2026", "S3 folds.  All is lost.  Re-issued at $50.00.", " 49.73333",
                        " 50", " 49", " 48", " 47", " 1", "carried", "12-11-2026---News 11",
                        "12-12-2026---News 12", "12-13-2026---News 13", "12-14-2026---News 14",
                        "12-15-2026---News 15", "12-16-2026---News 16", "12-17-2026---News 17",
                        "12-18-2026---News 18", "12-19-2026---News 19",
                        "12-22-2026---S2 splits 2 for 1 at 40.00"}));
  std::vector<std::string> stocks{"S1,K1,100,10,60,40, 5.5, 1.375, 55.5,50,50,50,50",
                                  "S2,K2, 200, 20,95,30,0,0, 40,80,50,50,50",
                                  "S3,K3,100,0,50.00,50.00,0.00,0,50.00,2,50,50,50"};
  for (int k = 4; k <= 15; ++k) {
    std::string n = std::to_string(k);
    stocks.push_back("S" + n + ",K" + n + ",100,10,60,40, 0, 0, 50,50,50,50,50");
  }
  EXPECT_EQ(read("stock.dat"), test::crlf(stocks));
  EXPECT_EQ(read("qrvuser.dat"),
            test::crlf({" 3 ", "Alpha,1000,12-20-2026,1, 200,0,1,1,1,1,1,1,1,1,1,1,1,1",
                        "Beta,500,12-21-2026,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0",
                        "Gamma,20,12-19-2026,0, 50,0,0,0,0,0,0,0,0,0,0,0,0,0"}));
  EXPECT_EQ(listing(), (std::vector<std::string>{"MIDNIGHT.BAK", "dayfile.dat", "news.dat",
                                                 "qrvuser.dat", "stock.dat"}));

  // "Recording changes..." in bright white on red; the wipe in that colour, then a clear screen.
  const TextScreen* recording = firstShowing("Recording changes...          ");
  ASSERT_NE(recording, nullptr);
  EXPECT_EQ(recording->at(15, 20).attribute, makeAttribute(15, 4));
  const TextScreen& wiped = presenter.screens[presenter.screens.size() - 2];
  EXPECT_EQ(wiped.at(1, 1), (Cell{' ', static_cast<std::uint8_t>(makeAttribute(15, 4))}));
  EXPECT_EQ(presenter.screens.back().at(13, 40), Cell{});

  // The second run of the day loads everything and writes nothing.
  const std::string before = read("dayfile.dat") + read("stock.dat") + read("qrvuser.dat");
  ::unlink("news.dat");
  run("12-22-2026", {});
  EXPECT_EQ(read("dayfile.dat") + read("stock.dat") + read("qrvuser.dat"), before);
  const TextScreen* done = firstShowing("Update already done for today");
  ASSERT_NE(done, nullptr);
  EXPECT_EQ(done->at(15, 20).attribute, makeAttribute(15, 4));
  EXPECT_EQ(chars(*done, 9, 9, 11), "\xC9[R");  // the red player window
  EXPECT_EQ(done->at(10, 10).attribute, makeAttribute(11, 4));
  EXPECT_EQ(chars(*done, 1, 3, 18), "QuorvaneExchange");
}

TEST_F(MaintenanceRun, StatusShowsEveryNameAsItIsRead) {
  run("12-21-2026", {});  // already done: no draws at all
  const TextScreen* stock = firstShowing("S15          ");
  ASSERT_NE(stock, nullptr);
  EXPECT_EQ(stock->at(15, 20).attribute, makeAttribute(15, 3));
  const TextScreen* player = firstShowing("Gamma          ");
  ASSERT_NE(player, nullptr);
  EXPECT_EQ(player->at(15, 20).attribute, makeAttribute(15, 4));
}

TEST_F(MaintenanceRun, UpdateRunsUnlessLineOneIsExactlyToday) {
  struct Case {
    std::string lineOne;
    bool updates;
  };
  const Case cases[] = {
      {"12-22-2026", false},
      {"12-22-2026 ", true},
      {" 12-22-2026", true},
      {"12-22-20260", true},
      {"", true},
      {"12-21-2026", true},
      {"12-22-2025", true},
  };
  const std::string day = read("dayfile.dat");
  const std::string afterLineOne = day.substr(day.find("\r\n"));
  for (const auto& c : cases) {
    SCOPED_TRACE("line 1 \"" + c.lineOne + "\"");
    write("dayfile.dat", c.lineOne + afterLineOne);
    // Taken anew in each round: stock.dat and qrvuser.dat are not reset, so a case after an update
    // starts from its results.
    const std::string before = read("dayfile.dat") + read("stock.dat") + read("qrvuser.dat");
    // An update makes all its draws; a refused one makes none.
    run("12-22-2026", c.updates ? script() : std::vector<double>{});
    const bool refused = firstShowing("Update already done for today") != nullptr;
    EXPECT_EQ(refused, !c.updates);
    if (c.updates) {
      EXPECT_EQ(read("dayfile.dat").substr(0, 12), "12-22-2026\r\n");
    } else {
      EXPECT_EQ(read("dayfile.dat") + read("stock.dat") + read("qrvuser.dat"), before);
    }
  }
}

// The date key orders days across every boundary of the calendar: the day
// after the last update, whichever month or year it opens, is a new day to
// update, never one "dated after today".
TEST_F(MaintenanceRun, TheNextDayUpdatesAcrossMonthAndYearEnds) {
  const std::pair<const char*, const char*> days[] = {
      {"12-21-2026", "12-22-2026"}, {"01-31-2027", "02-01-2027"}, {"02-28-2027", "03-01-2027"},
      {"02-28-2028", "02-29-2028"}, {"02-29-2028", "03-01-2028"}, {"04-30-2027", "05-01-2027"},
      {"09-30-2027", "10-01-2027"}, {"11-30-2027", "12-01-2027"}, {"12-31-2026", "01-01-2027"},
      {"12-31-1999", "01-01-2000"}, {"12-01-2026", "01-12-2027"}, {"01-12-2027", "12-01-2027"},
  };
  const std::string day = read("dayfile.dat");
  const std::string afterLineOne = day.substr(day.find("\r\n"));
  for (const auto& [last, today] : days) {
    SCOPED_TRACE(std::string(last) + " then " + today);
    write("dayfile.dat", last + afterLineOne);
    run(today, script());
    EXPECT_EQ(firstShowing("Update already done for today"), nullptr);
    EXPECT_EQ(read("dayfile.dat").substr(0, 12), today + std::string("\r\n"));
  }
}

TEST_F(MaintenanceRun, NoPlayersKeepsTheStockPhaseColourAndWritesOnlyTheDayFile) {
  write("qrvuser.dat", " 0 \r\n");
  const std::string stocks = read("stock.dat");
  run("12-22-2026", script());
  // All draws are made and the day file is dated, but with no players the new prices are not
  // stored.
  EXPECT_EQ(read("stock.dat"), stocks);
  EXPECT_EQ(read("qrvuser.dat"), " 0 \r\n");
  EXPECT_EQ(read("dayfile.dat").substr(0, 12), "12-22-2026\r\n");
  EXPECT_EQ(firstShowing("Recording changes..."), nullptr);
  const TextScreen& wiped = presenter.screens[presenter.screens.size() - 2];
  EXPECT_EQ(wiped.at(1, 1).attribute, makeAttribute(15, 3));
  run("12-22-2026", {});
  const TextScreen* done = firstShowing("Update already done for today");
  ASSERT_NE(done, nullptr);
  EXPECT_EQ(done->at(15, 20).attribute, makeAttribute(15, 3));
}

TEST_F(MaintenanceRun, BadInputChangesNoFile) {
  struct Case {
    const char* file;
    std::string content;  // empty: removed
    const char* failure;
  };
  const Case cases[] = {
      {"stock.dat", "", "File not found"},
      {"stock.dat", "a,b\r\n", "Input past end of file"},
      {"dayfile.dat", "", "File not found"},
      {"dayfile.dat", "12-21-2026\r\nnews\r\n", "Input past end of file"},
      {"qrvuser.dat", "", "File not found"},
      {"qrvuser.dat", " 40000 \r\n", "Overflow"},
      {"qrvuser.dat", "-2\r\n", "Bad player count"},
      {"qrvuser.dat", " 101 \r\n", "Too many players"},
      {"qrvuser.dat", " 2 \r\nA,1,2\r\n", "Input past end of file"},
      {"news.dat", "", "File not found"},
      {"news.dat", "Only one\r\n0,0\r\n", "Input past end of file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + ": " + c.failure);
    test::ScratchGame row;
    writeGame();
    // Empty content stands for a missing file, so a file of zero bytes cannot be given as a case.
    if (c.content.empty()) {
      ::unlink(c.file);
    } else {
      write(c.file, c.content);
    }
    std::vector<std::string> before;
    for (const auto& name : listing()) before.push_back(name + ":" + read(name));
    test::FixedClock clock("12-22-2026", "00:05:00", 300);
    test::ScriptedRandom random(script());
    RecordingPresenter screens;
    MaintenanceEnv env{{clock, random}, screens};
    // run() does not serve here: it expects status 0 and a script used up, and a refused run may
    // stop before its draws.
    test::expectRunError([&] { runMaintenance(env); }, c.failure, c.file);
    std::vector<std::string> after;
    for (const auto& name : listing()) after.push_back(name + ":" + read(name));
    EXPECT_EQ(after, before);
  }
}

// A value that cannot be stored names the file that holds it, whichever file
// the run was computing at the time.
TEST_F(MaintenanceRun, OverflowNamesTheFileHoldingTheValue) {
  struct Case {
    const char* file;
    int line, field;  // from 1
    const char* value;
    const char* report;
  };
  // 1e400 is beyond a double, whose largest value is about 1.8e308, while 1e308 fits and fails
  // only in later arithmetic: a share count or a holding of S2 doubled by the split is 2e308. The
  // news rows show that the file blamed is the one with the bad value, though the price of S1 is
  // what overflows.
  const Case cases[] = {
      {"stock.dat", 5, 9, "1e308", "stock.dat: Overflow (market index, with the price of S5)"},
      {"stock.dat", 4, 9, "1e400", "stock.dat: Overflow (price of S4)"},
      {"stock.dat", 6, 8, "-1e400", "stock.dat: Overflow (price of S6)"},  // its trend
      {"stock.dat", 2, 9, "1e307", "stock.dat: Overflow (price of S2)"},   // its split's text
      {"stock.dat", 2, 3, "1e308", "stock.dat: Overflow (share count of S2)"},
      {"qrvuser.dat", 2, 5, "1e308", "qrvuser.dat: Overflow (Alpha's holding of S2)"},
      {"news.dat", 2, 2, "1e308", "news.dat: Overflow (market index, with the price of S1)"},
      {"news.dat", 2, 2, "-1e400", "news.dat: Overflow (price of S1)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + c.value);
    test::ScratchGame row;
    writeGame();
    write(c.file, test::withField(read(c.file), c.line, c.field, c.value));
    std::vector<std::string> before;
    for (const auto& name : listing()) before.push_back(name + ":" + read(name));
    test::FixedClock clock("12-22-2026", "00:05:00", 300);
    test::ScriptedRandom random(script());
    RecordingPresenter screens;
    MaintenanceEnv env{{clock, random}, screens};
    if (const auto e = test::expectRunError([&] { runMaintenance(env); }, "Overflow", c.file)) {
      EXPECT_EQ(e->report("MIDNIGHT"), std::string("MIDNIGHT: ") + c.report);
    }
    std::vector<std::string> after;
    for (const auto& name : listing()) after.push_back(name + ":" + read(name));
    EXPECT_EQ(after, before);
  }
}

TEST_F(MaintenanceRun, FinishesOrDiscardsAStoppedUpdateBeforeReading) {
  const std::string oldDay = read("dayfile.dat");
  // A run stopped after its record was on disk, before the rename after it.
  const std::string newDay = "12-22-2026" + oldDay.substr(oldDay.find("\r\n"));
  const auto stoppedRun = [&] {
    test::StopBeforeRename ops(2);
    EXPECT_THROW(
        {
          UsingFileOps use(ops);
          replaceFilesCommitted({{"dayfile.dat", newDay}}, kCommitRecord);
        },
        test::Stopped);
  };
  stoppedRun();
  // Finished: the day is done, so this run writes nothing more.
  run("12-22-2026", {});
  EXPECT_EQ(read("dayfile.dat"), newDay);
  EXPECT_EQ(listing(),
            (std::vector<std::string>{"dayfile.dat", "news.dat", "qrvuser.dat", "stock.dat"}));

  // Discarded: the day file was edited after the record; the update then runs once.
  write("dayfile.dat", oldDay);
  stoppedRun();
  write("dayfile.dat", "12-20-2026" + oldDay.substr(oldDay.find("\r\n")));
  std::vector<std::string> notices;
  test::FixedClock clock("12-22-2026", "00:05:00", 300);
  test::ScriptedRandom random(script());
  MaintenanceEnv env{{clock, random, [&](const std::string& line) { notices.push_back(line); }},
                     presenter};
  EXPECT_EQ(runMaintenance(env), 0);
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_NE(notices[0].find("discarded (dayfile.dat has changed since)"), std::string::npos)
      << notices[0];
  EXPECT_EQ(test::splitCrlf(read("dayfile.dat"))[3], test::splitCrlf(oldDay)[2]);
  EXPECT_FALSE(exists(kCommitRecord));
}

// A clock behind the day file (a Pi whose clock is not yet set) applies no
// day: one now and another once the clock is right would be two. The message
// names the day before today for the sysop whose clock was ahead once.
TEST_F(MaintenanceRun, ADayFileDatedAfterTodayIsLeftAlone) {
  const auto before = listing();
  const std::string day = read("dayfile.dat");
  const std::pair<const char*, const char*> cases[] = {
      {"12-20-2026", "12-19-2026"}, {"01-05-2025", "01-04-2025"}, {"01-01-2026", "12-31-2025"},
      {"03-01-2024", "02-29-2024"}, {"03-01-1900", "02-28-1900"},
  };
  for (const auto& [today, yesterday] : cases) {
    SCOPED_TRACE(today);
    test::FixedClock clock(today, "00:05:00", 300);
    test::ScriptedRandom random({});
    MaintenanceEnv env{{clock, random}, presenter};
    test::expectRunError(
        [&] { runMaintenance(env); }, "Dated after today", "dayfile.dat",
        {.exitStatus = kExitTempFail,
         .detail = std::string("dayfile.dat is dated 12-21-2026, after today ") + today +
                   "; nothing was changed. If the clock is wrong, set it. If it is right now, "
                   "the last update ran while it was ahead: write yesterday's date on line 1 "
                   "of dayfile.dat (line 1 of dayfile.dat: " +
                   yesterday + ") and the next MIDNIGHT updates today"});
    EXPECT_EQ(read("dayfile.dat"), day);
    EXPECT_EQ(listing(), before);
  }
  run("12-22-2026", script());  // a year earlier, a day earlier: the right clock updates
}

// The game, which takes no lock, saves a trade while the windows grow: the
// run stops with nothing changed and the trade kept, on a player night and
// on a night with no players alike, whether the save changed the file's
// size, kept it (a cash figure retyped, within the same second), or removed
// the file.
TEST_F(MaintenanceRun, AFileTheGameSavesDuringTheRunStopsItWithNothingChanged) {
  struct Saving : ScreenPresenter {
    std::function<void()> save;
    int pauses = 0, saveAt = -1;
    void show(const TextScreen&) override {}
    void pause(int) override {
      if (++pauses == saveAt) save();
    }
  };
  struct Save {
    const char* how;
    std::function<void(const std::string&)> save;
    // What the file holds after the refused run; nothing: it is gone.
    std::function<std::optional<std::string>(const std::string& read)> kept;
  };
  const Save saves[] = {
      {"a record added",
       [this](const std::string& f) { write(f, read(f) + "Delta,5,12-21-2026\r\n"); },
       [](const std::string& r) { return r + "Delta,5,12-21-2026\r\n"; }},
      {"the same size, one byte changed",
       [this](const std::string& f) {
         std::string bytes = read(f);
         bytes[bytes.size() - 3] = bytes[bytes.size() - 3] == '9' ? '8' : '9';
         write(f, bytes);
       },
       [](const std::string& r) {
         std::string bytes = r;
         bytes[bytes.size() - 3] = bytes[bytes.size() - 3] == '9' ? '8' : '9';
         return bytes;
       }},
      {"removed", [](const std::string& f) { std::filesystem::remove(f); },
       [](const std::string&) { return std::nullopt; }},
  };
  for (const char* saved : {"qrvuser.dat", "dayfile.dat"}) {
    for (const Save& how : saves) {
      SCOPED_TRACE(std::string(saved) + ", " + how.how);
      const auto game = [&] {
        writeGame();
        if (std::string(saved) == "dayfile.dat") write("qrvuser.dat", test::crlf({" 0 "}));
      };
      game();
      Saving counting;
      {
        test::FixedClock clock("12-22-2026", "00:05:00", 300);
        test::ScriptedRandom random(script());
        MaintenanceEnv env{{clock, random}, counting};
        runMaintenance(env);
      }
      game();
      // The last pause before the wipe's eight: every file has been read.
      Saving saving;
      saving.saveAt = counting.pauses - 8;
      const std::string file = saved;
      const std::string asRead = read(file);
      saving.save = [&] { how.save(file); };
      auto before = listing();
      if (!how.kept(asRead)) std::erase(before, file);
      test::FixedClock clock("12-22-2026", "00:05:00", 300);
      test::ScriptedRandom random(script());
      MaintenanceEnv env{{clock, random}, saving};
      test::expectRunError(
          [&] { runMaintenance(env); }, "File changed while MIDNIGHT ran", file,
          {.exitStatus = kExitTempFail, .detailHas = "nothing was changed; run MIDNIGHT again"});
      const std::optional<std::string> kept = how.kept(asRead);
      EXPECT_EQ(exists(file), kept.has_value()) << "the save is kept";
      if (kept) {
        EXPECT_EQ(read(file), *kept) << "the save is kept";
      }
      if (file != "dayfile.dat") {
        EXPECT_EQ(test::splitCrlf(read("dayfile.dat"))[0], "12-21-2026");
      }
      EXPECT_EQ(listing(), before);
    }
  }
}

TEST(PacingSetting, WordsThatTurnThePausesOff) {
  struct Case {
    const char* setting;  // null: not set
    bool pacing;
  };
  const Case cases[] = {{nullptr, true}, {"", true},       {"on", true},     {"1", true},
                        {"yes", true},   {"offf", true},   {" off", true},   {"off", false},
                        {"OFF", false},  {"Off", false},   {"0", false},     {"no", false},
                        {"NO", false},   {"false", false}, {"False", false}, {"FALSE", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setting ? c.setting : "(not set)");
    EXPECT_EQ(pacingWanted(c.setting), c.pacing);
  }
}

// How many nights are kept: a number up to 999, the default when unset; a
// typing error stops the run rather than keep none.
TEST(KeptNightsSetting, ANumberOrTheDefaultElseRefused) {
  const struct {
    const char* setting;
    int nights;  // -1: refused
  } cases[] = {{nullptr, 7}, {"", 7},    {"0", 0},      {"3", 3},   {"007", 7}, {"999", 999},
               {"1000", -1}, {"-1", -1}, {"seven", -1}, {" 3", -1}, {"3 ", -1}, {"+3", -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setting ? c.setting : "(not set)");
    if (c.nights >= 0) {
      EXPECT_EQ(keptNightsWanted(c.setting), c.nights);
    } else {
      test::expectRunError([&] { keptNightsWanted(c.setting); }, "Bad file name or number",
                           "MIDNIGHT_KEEP_NIGHTS",
                           {.exitStatus = kExitUsage, .detailHas = "nothing was changed"});
    }
  }
}

}  // namespace
}  // namespace qx
