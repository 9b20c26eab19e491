#include "game/game_files.h"

#include <gtest/gtest.h>

#include "game/field_reader.h"
#include "game/number_text.h"
#include "game/run_error.h"
#include "platform/platform.h"
#include "tests/test_support.h"

namespace qx {
namespace {

// Declared ahead because the test of left-over fields uses it before its definition beside the
// player tests.
std::string playerLine(const std::string& name);

// Each record has 13 fields and a full file has 15 records, so a count of 14 makes a short file
// and 16 one with a record to spare.
std::string stockLines(int count) {
  std::string s;
  for (int k = 1; k <= count; ++k) {
    s += "Stock " + std::to_string(k) + ",S" + std::to_string(k) +
         ",1000,500,60,40,2,.5,52,51,50,49,48\r\n";
  }
  return s;
}

TEST(StockFile, RoundTripKeepsTextsAsHeld) {
  StockTable stocks = parseStocks(stockLines(15), "stock.dat");
  EXPECT_EQ(stocks[0].name, "Stock 1");
  EXPECT_EQ(stocks[14].pastPrices[3], "48");
  // The number's text has a blank where a minus sign would stand, so the field becomes " 56.25";
  // texts such as .5 stay as they were read.
  stocks[0].price = numberText(56.25, Precision::Long).value();
  std::string bytes = formatStocks(stocks);
  EXPECT_EQ(bytes.substr(0, bytes.find("\r\n") + 2),
            "Stock 1,S1,1000,500,60,40,2,.5, 56.25,51,50,49,48\r\n");
  StockTable back = parseStocks(bytes, "stock.dat");
  EXPECT_EQ(back[0].price, "56.25");  // the leading blank goes on reading
  EXPECT_EQ(parseNumber(back[0].price), 56.25);
  // Reading dropped that one blank and nothing else, hence exactly one byte less.
  EXPECT_EQ(formatStocks(back).size(), bytes.size() - 1);
}

TEST(StockFile, ShortFileIsInputPastEnd) {
  // The failure says where the file ended, and why when the line ends are LF.
  std::string lf = stockLines(15);
  std::erase(lf, '\r');
  const std::pair<std::string, std::string> cases[] = {
      {stockLines(14), "the file ends in stock record 15 of 15, after line 14"},
      {stockLines(11) + "Stock 12,S12,1000", "the file ends in stock record 12 of 15, in line 12"},
      {lf,
       "the file ends in stock record 14 of 15, after line 15; stock.dat has LF line ends "
       "where the game writes CR LF (copied in text mode?); convert it: " +
           platform::lineEndFix("stock.dat")},
  };
  for (const auto& [bytes, detail] : cases) {
    SCOPED_TRACE(detail);
    test::expectRunError([&] { parseStocks(bytes, "stock.dat"); }, "Input past end of file",
                         "stock.dat", {.exitStatus = kExitDataError, .detail = detail});
  }
}

// A comma a hand edit put in a name shifts every later field: the file is
// refused, not read ruined and written back. What the game itself leaves
// after the records (blank lines, a DOS end-of-file byte) is not data.
TEST(GameFiles, FieldsLeftOverAreRefusedBlankLinesAreNot) {
  std::string comma = stockLines(15);
  comma.replace(comma.find("Stock 3"), 7, "Stock, Inc");
  const std::string players = " 2 \r\n" + playerLine("Ann") + playerLine("Bob");
  std::string playerComma = players;
  playerComma.replace(playerComma.find("Bob"), 3, "Bob, Jr");
  struct Case {
    std::string bytes;
    bool stocks;
    const char* detail;  // nullptr: read as usual
  };
  const Case cases[] = {
      {stockLines(15) + "\r\n\r\n\x1a", true, nullptr},
      {stockLines(16), true, nullptr},  // a whole 16th record is left unread
      {comma, true,
       "line 3, stock record 3, has 14 fields where 13 belong: the name \"Stock, Inc\" holds a "
       "comma"},
      {stockLines(15) + "stray", true,
       "line 16, after the 15 stock records, has 1 field where 13 belong"},
      {players + "\r\n\x1a", false, nullptr},
      {players + playerLine("Cat"), false, nullptr},  // a whole record past the count
      {playerComma, false,
       "line 3, player record 2, has 19 fields where 18 belong: the name \"Bob, Jr\" holds a "
       "comma"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes.substr(0, 40));
    const auto parse = [&] {
      if (c.stocks) {
        parseStocks(c.bytes, "stock.dat");
      } else {
        parsePlayers(c.bytes, "qrvuser.dat", 300);
      }
    };
    if (!c.detail) {
      EXPECT_NO_THROW(parse());
      continue;
    }
    test::expectRunError(parse, "Data past the last record", c.stocks ? "stock.dat" : "qrvuser.dat",
                         {.exitStatus = kExitDataError, .detail = c.detail});
  }
}

// Damage inside the records is named at its line, whichever failure finds
// it: the fields after it shift, so the reader itself only meets the end. (A
// record broken over two lines reads as one, so it is no damage.)
TEST(GameFiles, DamageIsNamedAtTheLineWhereTheRecordsStopMakingSense) {
  std::string players = " 3 \r\n" + playerLine("Ann") + playerLine("Bob") + playerLine("Cat");
  const auto edit = [](std::string bytes, const std::string& from, const std::string& to) {
    bytes.replace(bytes.find(from), from.size(), to);
    return bytes;
  };
  struct Case {
    std::string bytes;
    bool stocks;
    const char *failure, *detail;
  };
  const Case cases[] = {
      {edit(players, "Bob", "\r\nBob"), false, "Data past the last record",
       "line 3 is empty, where player record 2 belongs"},
      {edit(players, "1000,03-15-1996,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15\r\nBob", "1000\r\nBob"),
       false, "Input past end of file", "line 2, player record 1, has 2 fields where 18 belong"},
      {edit(players, "Cat,1000", "Cat,1000,5"), false, "Data past the last record",
       "line 4, player record 3, has 19 fields where 18 belong"},
      {edit(stockLines(15), ",60,40,2,.5,52,51,50,49,48\r\nStock 6", "\r\nStock 6"), true,
       "Input past end of file", "line 5, stock record 5, has 4 fields where 13 belong"},
      {edit(stockLines(15), "Stock 9,", "\r\nStock 9,"), true, "Data past the last record",
       "line 9 is empty, where stock record 9 belongs"},
      {edit(stockLines(15), "Stock 2,S2,1000", "Stock 2,S2,1000,Stock 2b,S2b,1000"), true,
       "Data past the last record", "line 2, stock record 2, has 16 fields where 13 belong"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.detail);
    const auto parse = [&] {
      if (c.stocks) {
        parseStocks(c.bytes, "stock.dat");
      } else {
        parsePlayers(c.bytes, "qrvuser.dat", 300);
      }
    };
    test::expectRunError(parse, c.failure, c.stocks ? "stock.dat" : "qrvuser.dat",
                         {.exitStatus = kExitDataError, .detail = c.detail});
  }
}

TEST(StockFile, ObserverSeesEveryField) {
  int calls = 0;
  // A call comes for each of 15 * 13 = 195 fields and none for the blank line or the end-of-file
  // byte. The name must be in the record by the first call, since it is compared in each one.
  parseStocks(stockLines(15) + "\r\n\x1a", "stock.dat",
              [&](int stock, int field, const StockRecord& s) {
                ++calls;
                EXPECT_EQ(s.name, "Stock " + std::to_string(stock));
                EXPECT_GE(field, 1);
              });
  EXPECT_EQ(calls, 15 * 13);
}

// Eighteen fields: the name, 1000, a date and fifteen holdings, each equal to its place from 1, so
// holdings[14] reads "15".
std::string playerLine(const std::string& name) {
  return name + ",1000,03-15-1996,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15\r\n";
}

TEST(PlayerFile, CountLineAndRecords) {
  PlayerFile pf =
      parsePlayers(" 2 \r\n" + playerLine("Alpha") + playerLine("Beta") + playerLine("Extra"),
                   "qrvuser.dat", 100);
  ASSERT_EQ(pf.count, 2);
  EXPECT_EQ(pf.players[1].name, "Beta");
  EXPECT_EQ(pf.players[1].holdings[14], "15");
  std::string bytes = formatPlayers(pf);
  EXPECT_EQ(bytes, " 2 \r\n" + playerLine("Alpha") + playerLine("Beta"));  // Extra is gone
  PlayerFile seven;
  seven.count = 7;
  seven.players.resize(7);
  EXPECT_EQ(formatPlayers(seven).substr(0, 5), " 7 \r\n");
  // A count line without the blanks is read too, and a file of zero players is valid.
  EXPECT_EQ(parsePlayers("0\r\n", "qrvuser.dat", 100).players.size(), 0u);
}

TEST(PlayerFile, BadCountsAreRefused) {
  struct Case {
    const char* countLine;
    const char* failure;
  };
  // 40000 is also above the room of 100, yet must fail as Overflow, so the range of the number is
  // checked before the room. A count of 3 passes both and fails only when the second record is
  // missing.
  const Case cases[] = {{"40000\r\n", "Overflow"},
                        {"-1\r\n", "Bad player count"},
                        {"101\r\n", "Too many players"},
                        {"3\r\n", "Input past end of file"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.countLine);
    test::expectRunError(
        [&] { parsePlayers(std::string(c.countLine) + playerLine("A"), "qrvuser.dat", 100); },
        c.failure, "qrvuser.dat", {.exitStatus = kExitDataError});
  }
  // The room is the limit: a count of exactly the room is read, one more is refused.
  std::string hundred = " 100 \r\n";
  for (int p = 1; p <= 100; ++p) hundred += playerLine("P" + std::to_string(p));
  EXPECT_EQ(parsePlayers(hundred, "qrvuser.dat", 100).count, 100);
  test::expectRunError([&] { parsePlayers(hundred, "qrvuser.dat", 99); }, "Too many players",
                       "qrvuser.dat",
                       {.detail = "the file announces 100 players, at most 99 are held"});
}

TEST(DayFile, NineteenLinesTakenWhole) {
  std::vector<std::string> lines;
  // Commas and outer blanks must survive, as a day line is not split into fields.
  for (int i = 1; i <= 19; ++i) lines.push_back(" line, " + std::to_string(i) + " ");
  DayFile day = parseDayFile(test::crlf(lines) + "20th\r\n", "dayfile.dat");
  EXPECT_EQ(day.line(2), " line, 2 ");
  EXPECT_EQ(formatDayFile(day), test::crlf(lines));
  lines.pop_back();
  test::expectRunError([&] { parseDayFile(test::crlf(lines), "dayfile.dat"); },
                       "Input past end of file", "dayfile.dat");
}

TEST(NewsFile, HeadlineLineThenTwoFields) {
  std::string bytes;
  for (int i = 1; i <= 90; ++i)
    bytes += "Rates cut, markets up " + std::to_string(i) + "\r\n 3 , -1.5\r\n";
  NewsTable news = parseNews(bytes, "news.dat");
  EXPECT_EQ(news[0].headline, "Rates cut, markets up 1");
  EXPECT_EQ(news[89].newsStock, "3");
  EXPECT_EQ(news[89].priceChange, "-1.5");
  // The last line is 9 characters and CR LF, 11 bytes; cutting 12 also takes the LF of the last
  // headline, so the two fields after it are missing.
  test::expectRunError([&] { parseNews(bytes.substr(0, bytes.size() - 12), "news.dat"); },
                       "Input past end of file", "news.dat");
}

TEST(SampleGame, EveryFileReadsAndWritesBackAsItWas) {
  const std::string stockBytes = test::sampleFile("stock.dat");
  const std::string playerBytes = test::sampleFile("qrvuser.dat");
  const std::string dayBytes = test::sampleFile("dayfile.dat");
  const std::string newsBytes = test::sampleFile("news.dat");
  for (const std::string* bytes : {&stockBytes, &playerBytes, &dayBytes, &newsBytes}) {
    ASSERT_FALSE(bytes->empty());
  }
  StockTable stocks = parseStocks(stockBytes, "stock.dat");
  EXPECT_FALSE(stocks[14].name.empty());
  EXPECT_EQ(formatStocks(stocks), stockBytes);
  PlayerFile players = parsePlayers(playerBytes, "qrvuser.dat", 100);
  EXPECT_GE(players.count, 10);
  EXPECT_EQ(formatPlayers(players), playerBytes);
  EXPECT_EQ(formatDayFile(parseDayFile(dayBytes, "dayfile.dat")), dayBytes);
  NewsTable news = parseNews(newsBytes, "news.dat");
  EXPECT_FALSE(news[89].headline.empty());
}

}  // namespace
}  // namespace qx
