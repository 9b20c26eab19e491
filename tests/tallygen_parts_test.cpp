#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <deque>
#include <random>
#include <set>
#include <vector>

#include "game/run_error.h"
#include "tallygen/config.h"
#include "tallygen/day_news.h"
#include "tallygen/featured_stocks.h"
#include "tallygen/history_file.h"
#include "tallygen/ranking.h"
#include "tallygen/row_count.h"
#include "tests/test_support.h"

namespace qx {
namespace {

// The arguments are joined with one blank into a single name, trimmed and uppercased; a blank
// result falls back to TALLYGEN.CFG. So "/bbs/Game" and "x.cfg" make one path with a blank in it,
// not two files.
TEST(ConfigName, CommandLineIsUppercasedAndDefaulted) {
  EXPECT_EQ(configFileName({}), "TALLYGEN.CFG");
  EXPECT_EQ(configFileName({" my.cfg"}), "MY.CFG");
  EXPECT_EQ(configFileName({"  "}), "TALLYGEN.CFG");
  EXPECT_EQ(configFileName({"/bbs/Game", "x.cfg"}), "/BBS/GAME X.CFG");
}

TEST(Config, FourValuesOnePerLine) {
  ScoreboardConfig c = parseConfig(
      "  Ace Trading, Inc.  \r\nbull/PLAIN.TXT\r\n ANSI.ANS \r\n 10.5 \r\nextra\r\nmore\r\n",
      "TALLYGEN.CFG", '/');
  EXPECT_EQ(c.systemName, "Ace Trading, Inc.");  // the comma belongs to the name
  EXPECT_EQ(c.plainBulletinPath, "bull/PLAIN.TXT");
  EXPECT_EQ(c.colourBulletinPath, "ANSI.ANS");
  EXPECT_EQ(c.listCap, 10.5f);
  ScoreboardConfig lf = parseConfig("Name\nA.TXT\nB.ANS\n25\n", "TALLYGEN.CFG", '/');
  EXPECT_EQ(lf.plainBulletinPath, "A.TXT");
  EXPECT_EQ(lf.listCap, 25.0f);
  for (const char* shortFile : {"Name\r\nA.TXT\r\nB.ANS\r\n",
                                "Name\r\nA.TXT\r\nB.ANS\r\n\x1a"
                                "10\r\n",
                                "\xEF\xBB\xBFName\r\nA.TXT\r\n"}) {
    SCOPED_TRACE(shortFile);
    test::expectRunError([&] { parseConfig(shortFile, "TALLYGEN.CFG", '/'); },
                         "Input past end of file", "TALLYGEN.CFG");
  }
}

// After line 4 only HTML= and JSON= lines name files; notes there, however
// many, name none. Byte 26 ends the file and a byte-order mark is no text.
TEST(Config, WebPathsAreKeywordLinesAndEveryOtherLineIsANote) {
  struct Case {
    const char* bytes;
    const char *name, *html, *json;
  };
  const Case cases[] = {
      {"N\r\nA.TXT\r\nB.ANS\r\n10\r\n", "N", "", ""},
      {"N\r\nA.TXT\r\nB.ANS\r\n10", "N", "", ""},
      {"N\r\nA.TXT\r\nB.ANS\r\n10\r\nnotes.txt\r\njunk line five\r\nstandings.json\r\n", "N", "",
       ""},
      {"N\r\nA.TXT\r\nB.ANS\r\n10\r\nHTML=www/s.html\r\nJSON=www/s.json\r\n", "N", "www/s.html",
       "www/s.json"},
      {"N\r\nA.TXT\r\nB.ANS\r\n10\r\nnote\r\n  json =  s.json \r\nnote\r\nHtml= s.html\r\n", "N",
       "s.html", "s.json"},
      {"N\nA.TXT\nB.ANS\n10 \nhtml=S.HTM\n", "N", "S.HTM", ""},
      {"N\r\nA.TXT\r\nB.ANS\r\n10\r\nHTML=\r\nJSON\r\nHTMLPAGE=x\r\nmy HTML=x\r\n", "N", "", ""},
      {"N\r\nA.TXT\r\nB.ANS\r\n10\r\n\x1a", "N", "", ""},
      {"N\r\nA.TXT\r\nB.ANS\r\n10\r\nJSON=s.json\r\n\x1aHTML=after.html\r\n", "N", "", "s.json"},
      {"N\r\nA.TXT\r\nB.ANS\r\n10\x1a\r\n", "N", "", ""},
      {"\xEF\xBB\xBFThe Board\r\nA.TXT\r\nB.ANS\r\n10\r\n", "The Board", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    const ScoreboardConfig config = parseConfig(c.bytes, "TALLYGEN.CFG", '/');
    EXPECT_EQ(config.systemName, c.name);
    EXPECT_EQ(config.plainBulletinPath, "A.TXT");
    EXPECT_EQ(config.listCap, 10.0f);
    EXPECT_EQ(config.htmlPagePath, c.html);
    EXPECT_EQ(config.jsonFilePath, c.json);
  }
  test::expectRunError(
      [] { parseConfig("N\r\nA\r\nB\r\n10\r\nHTML=a.html\r\nhtml=b.html\r\n", "X.CFG", '/'); },
      "Bad file name or number", "X.CFG");
}

// A configuration from a Windows board: its folders are folders here, but a
// drive or a server is refused before any file is written. Where '\' is the
// system's own separator, every form is the system's.
TEST(Config, WindowsPathsOnASlashSystem) {
  struct Case {
    const char* path;
    const char* local;  // nullptr: refused
    const char* reason;
  };
  const Case cases[] = {
      {"GEN\\BULLETIN.TXT", "GEN/BULLETIN.TXT", ""},
      {"..\\GEN\\BULLETIN.TXT", "../GEN/BULLETIN.TXT", ""},
      {"gen/BULLETIN.TXT", "gen/BULLETIN.TXT", ""},
      {"C:\\BBS\\GEN\\BULLETIN.TXT", nullptr,
       "line 2, the plain bulletin's path, C:\\BBS\\GEN\\BULLETIN.TXT, names a Windows drive, "
       "which this system does not have; write the path as this system does, such as "
       "/BBS/GEN/BULLETIN.TXT"},
      {"c:BULLETIN.TXT", nullptr, "names a Windows drive"},
      {"\\\\server\\bbs\\GEN\\BULLETIN.TXT", nullptr,
       "names a Windows server, which this system does not have; write the path as this system "
       "does, such as /GEN/BULLETIN.TXT"},
      {"\\BBS\\BULLETIN.TXT", nullptr, "starts at the root of a Windows drive"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const std::string bytes = std::string("N\r\n") + c.path + "\r\nB.ANS\r\n10\r\n";
    EXPECT_EQ(parseConfig(bytes, "TALLYGEN.CFG", '\\').plainBulletinPath, c.path);
    if (c.local) {
      EXPECT_EQ(parseConfig(bytes, "TALLYGEN.CFG", '/').plainBulletinPath, c.local);
      const std::string web = "N\r\nA\r\nB\r\n10\r\nJSON=" + std::string(c.path) + "\r\n";
      EXPECT_EQ(parseConfig(web, "TALLYGEN.CFG", '/').jsonFilePath, c.local);
      continue;
    }
    try {
      parseConfig(bytes, "TALLYGEN.CFG", '/');
      ADD_FAILURE() << "not refused";
    } catch (const RunError& e) {
      EXPECT_EQ(e.failure(), "Bad file name or number");
      EXPECT_EQ(e.exitStatus(), kExitCantCreate);
      EXPECT_NE(e.detail().find(c.reason), std::string::npos) << e.detail();
    }
  }
}

// A row's fields are views, as the player file's bytes back them in a run;
// the texts the tests make live here as long as the tests.
std::string_view kept(std::string_view text) {
  static std::deque<std::string> texts;
  return texts.emplace_back(text);
}

ScoreRow row(std::string_view name, std::int32_t worth, std::int32_t yesterday = -1) {
  ScoreRow r;
  r.player.name = kept(name);
  r.netWorth = worth;
  r.yesterdayWorth = yesterday;
  return r;
}

TEST(History, InitialContentParseShiftAndStore) {
  EXPECT_EQ(initialHistory("12-22-2026"), " 1\r\n12-22-2026\r\nOswin Trell,1,1\r\n");
  History h = parseHistory(" 2 \r\n12-21-2026\r\nAlpha, 1500 , 1620 \r\nBeta,-1 , 300 \r\n",
                           "TALLYGEN.DAT");
  ASSERT_EQ(h.records.size(), 2u);
  EXPECT_EQ(h.date, "12-21-2026");
  EXPECT_EQ(h.records[0].yesterday, "1500");
  EXPECT_FALSE(shiftHistory(h, "12-21-2026"));
  EXPECT_EQ(h.records[1].yesterday, "-1");
  EXPECT_TRUE(shiftHistory(h, "12-22-2026"));
  EXPECT_EQ(h.records[1].yesterday, "300");
  EXPECT_EQ(parseHistory(" 0 \r\n12-21-2026\r\n", "TALLYGEN.DAT").records.size(), 0u);
  test::expectRunError([] { parseHistory(" 301 \r\nd\r\n", "TALLYGEN.DAT"); }, "Too many records",
                       "TALLYGEN.DAT",
                       {.detailHas = "the file announces 301 records, at most 300 are held; "});
  // The scoreboard's room is the limit: 300 records are read whole, 301 are refused.
  for (const int count : {299, 300, 301}) {
    SCOPED_TRACE(count);
    std::string bytes = " " + std::to_string(count) + " \r\n12-21-2026\r\n";
    for (int r = 1; r <= count; ++r) bytes += "P" + std::to_string(r) + ", 1 , 2 \r\n";
    if (count <= 300) {
      const History full = parseHistory(bytes, "TALLYGEN.DAT");
      ASSERT_EQ(full.records.size(), static_cast<std::size_t>(count));
      EXPECT_EQ(full.records.back().name, "P" + std::to_string(count));
    } else {
      test::expectRunError([&] { parseHistory(bytes, "TALLYGEN.DAT"); }, "Too many records",
                           "TALLYGEN.DAT", {.detailHas = "the file announces 301 records"});
    }
  }
  // A damaged history names where, and that it is TALLYGEN's own to remove.
  const std::string own =
      "; TALLYGEN.DAT is TALLYGEN's own file: removing it lets the next run start it afresh, at "
      "the cost of one day's changes";
  const std::pair<const char*, std::string> damaged[] = {
      {" 3 \r\n12-21-2026\r\nA,1,1\r\n", "the file ends in record 2 of 3, after line 3" + own},
      {" 2 \r\n12-21-2026\r\nA,1\r\nB,1,1\r\n",
       "line 3, record 1, has 2 fields where 3 belong" + own},
      {" 2 \r\n12-21-2026\r\nA,1,1\r\nB,1", "the file ends in record 2 of 2, in line 4" + own},
      {" 1 \r\n", "the file ends in line 2, the date" + own},
  };
  for (const auto& [bytes, detail] : damaged) {
    SCOPED_TRACE(bytes);
    test::expectRunError([&] { parseHistory(bytes, "TALLYGEN.DAT"); }, "Input past end of file",
                         "TALLYGEN.DAT", {.detail = detail});
  }
  test::expectRunError([] { parseHistory(" 1e30 \r\nd\r\n", "TALLYGEN.DAT"); },  // found by fuzzing
                       "Too many records", "TALLYGEN.DAT", {.detailHas = "1000000000 records"});
  EXPECT_EQ(rowsFor(1e30f), 1000000000u);

  std::vector<ScoreRow> rows{row("Alpha", 1620, 1500), row("Beta", 250, 0), row("Gamma", 12345678)};
  EXPECT_EQ(
      formatHistory(3, "12-22-2026", rows),
      " 3 \r\n12-22-2026\r\nAlpha, 1500 , 1620 \r\nBeta, 0 , 250 \r\nGamma,-1 , 12345678 \r\n");
}

// The list must not be longer than the table. Stocks left over cost "0" and so add nothing to a
// worth.
StockTable pricedStocks(std::initializer_list<const char*> prices) {
  StockTable stocks;
  std::size_t i = 0;
  for (const char* p : prices) stocks[i++].price = p;
  for (; i < stocks.size(); ++i) stocks[i].price = "0";
  return stocks;
}

PlayerFields player(const char* cash, std::initializer_list<const char*> holdings) {
  PlayerFields p;
  p.name = "P";
  p.cash = cash;
  std::size_t i = 0;
  for (const char* h : holdings) p.holdings[i++] = h;
  return p;
}

// The running sum is rounded to a whole number after each stock, halves going to the even
// neighbour: 1000 + 2 * 12.25 = 1024.5 gives 1024, while 1001 + 24.5 = 1025.5 gives 1026.
TEST(NetWorth, RoundedAfterEveryStock) {
  StockTable stocks = pricedStocks({"12.25", "0.5", "0.5"});
  EXPECT_EQ(netWorthOf(player("1000.5", {}), stocks), 1000);
  EXPECT_EQ(netWorthOf(player("1001.5", {}), stocks), 1002);
  EXPECT_EQ(netWorthOf(player("1000", {"2"}), stocks), 1024);
  EXPECT_EQ(netWorthOf(player("1001", {"2"}), stocks), 1026);
  // Each half is lost on its own: 1000.5 goes back to 1000 twice. Rounding once at the end would
  // give 1001.
  EXPECT_EQ(netWorthOf(player("1000", {"0", "1", "1"}), stocks), 1000);
  EXPECT_EQ(netWorthOf(player(" 1 000", {"x"}), stocks), 1000);  // blanks ignored, text counts 0
  // 2147483000 + 100 * 12.25 = 2147484225 is past the largest 32-bit value, 2147483647.
  test::expectRunError([&] { netWorthOf(player("2147483000", {"100"}), stocks); }, "Overflow",
                       "qrvuser.dat", {.detail = "net worth of P"});
}

TEST(PercentChange, OneDecimalHalvesUp) {
  struct Case {
    std::int32_t yesterday, today;
    float percent;
  };
  // Halves go upwards: 16 to 17 is 6.25 and gives 6.3, 16 to 15 is -6.25 and gives -6.2. A
  // yesterday of zero or less is no base for a percentage and gives -1. The last case differs by
  // -4294967295, so the subtraction needs more than 32 bits.
  const Case cases[] = {{1000, 1050, 5.0f},
                        {1000, 999, -0.1f},
                        {3, 4, 33.3f},
                        {1000, 1000, 0.0f},
                        {16, 17, 6.3f},
                        {16, 15, -6.2f},
                        {400, 601, 50.3f},
                        {0, 500, -1.0f},
                        {-1, 500, -1.0f},
                        {-5, 10, -1.0f},
                        {2147483647, -2147483647 - 1, -200.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.yesterday) + " -> " + std::to_string(c.today));
    EXPECT_EQ(percentChangeOf(c.today, c.yesterday), c.percent);
  }
}

TEST(ComputeNetWorths, YesterdayByExactNameFirstRecordWins) {
  History h;
  // Names compare with case, so "alpha" is passed over, and the first of the two "Alpha" records
  // supplies 1000; 1050 against it is 5 percent.
  h.records = {
      {"alpha", "7", "7"}, {"Alpha", "1000", "1"}, {"Alpha", "5", "5"}, {"Busted", "0", "0"}};
  std::vector<ScoreRow> rows(3);
  rows[0].player = player("1050", {});
  rows[0].player.name = "Alpha";
  rows[1].player = player("10", {});
  rows[1].player.name = "Busted";
  rows[2].player = player("10", {});
  rows[2].player.name = "New";
  computeNetWorths(rows, pricedStocks({}), h);
  EXPECT_EQ(rows[0].yesterdayWorth, 1000);
  EXPECT_EQ(rows[0].percentChange, 5.0f);
  EXPECT_EQ(rows[1].yesterdayWorth, 0);
  EXPECT_EQ(rows[1].percentChange, -1.0f);
  EXPECT_EQ(rows[2].yesterdayWorth, -1);
}

TEST(ComputeNetWorths, AFullHistoryFindsEachNamesFirstRecord) {
  // Names alike but for a letter or two, many repeated, a full table of them.
  std::mt19937 random(31);
  auto name = [&] {
    return "Player " + std::string(1, static_cast<char>('A' + random() % 5)) +
           std::to_string(random() % 80);
  };
  History h;
  for (int i = 0; i < 300; ++i)
    h.records.push_back({kept(name()), kept(std::to_string(i + 1)), "1"});
  std::vector<ScoreRow> rows(300);
  for (auto& r : rows) {
    r.player = player("10", {});
    r.player.name = kept(name());
  }
  computeNetWorths(rows, pricedStocks({}), h);
  for (const auto& r : rows) {
    SCOPED_TRACE(r.player.name);
    std::int32_t expected = -1;
    for (const auto& record : h.records) {
      if (record.name == r.player.name) {
        expected = std::stoi(std::string(record.yesterday));
        break;
      }
    }
    EXPECT_EQ(r.yesterdayWorth, expected);
  }
}

std::string order(const std::vector<ScoreRow>& rows) {
  std::string s;
  for (const auto& r : rows) s += r.player.name;
  return s;
}

TEST(RankPlayers, SelectionSortWithItsTieBehaviour) {
  struct Case {
    std::vector<ScoreRow> rows;
    const char* expected;
  };
  // Ties do not keep their input order. In the first case C trades places with A, which lands
  // behind B, and the tie of B and A then stays: CBA. Of two equals the earlier one is picked, so
  // B precedes D in the fourth case.
  const Case cases[] = {
      {{row("A", 5), row("B", 5), row("C", 9)}, "CBA"},
      {{row("A", 5), row("B", 9), row("C", 5)}, "BAC"},
      {{row("A", 5), row("B", 5), row("C", 5)}, "ABC"},
      {{row("A", -3), row("B", 7), row("C", 0), row("D", 7)}, "BDCA"},
      {{row("A", 1)}, "A"},
      {{}, ""},
  };
  // Copied, because the cases are const and rankPlayers sorts in place.
  for (auto c : cases) {
    SCOPED_TRACE(c.expected);
    rankPlayers(c.rows);
    EXPECT_EQ(order(c.rows), c.expected);
  }
}

TEST(RankPlayers, SameOrderAsExchangingWholeRows) {
  // The selection sort as written down: whole rows exchanged in place.
  auto exchangingRows = [](std::vector<ScoreRow> rows) {
    const std::size_t count = rows.size();
    for (std::size_t k = 2; k <= count; ++k) {
      std::size_t best = k - 1;
      for (std::size_t r = k; r <= count; ++r) {
        if (rows[best - 1].netWorth < rows[r - 1].netWorth) best = r;
      }
      std::swap(rows[best - 1], rows[k - 2]);
    }
    return rows;
  };
  std::mt19937 random(1996);
  for (std::size_t count : {2u, 3u, 7u, 50u, 300u}) {
    // From all tied to none (the library's sort then ranks them).
    for (std::uint32_t spread : {1u, 3u, 10u, 1000000u, 2000000000u}) {
      SCOPED_TRACE(std::to_string(count) + " rows, " + std::to_string(spread) + " worths");
      std::vector<ScoreRow> rows;
      for (std::size_t i = 0; i < count; ++i) {
        rows.push_back(row("P" + std::to_string(i), static_cast<std::int32_t>(random() % spread)));
        rows.back().player.cash = kept(std::to_string(i));  // rows move whole
      }
      const std::vector<ScoreRow> expected = exchangingRows(rows);
      rankPlayers(rows);
      EXPECT_EQ(order(rows), order(expected));
      for (std::size_t i = 0; i < count; ++i) {
        EXPECT_EQ(rows[i].player.cash, expected[i].player.cash);
        EXPECT_EQ(rows[i].netWorth, expected[i].netWorth);
      }
    }
  }
}

// TALLYGEN from cron runs at one time of day every night: the quoted stocks
// must still change from night to night as a fair draw would.
TEST(FeaturedStocks, NightsAtTheSameTimeOfDayQuoteAfresh) {
  StockTable stocks;
  for (int k = 0; k < 15; ++k) {
    stocks[k].symbol = "S" + std::to_string(k + 1);
    stocks[k].price = "7";
  }
  std::array<int, 15> quoted{};
  std::set<std::vector<int>> pages;
  constexpr int kNights = 150;
  for (int night = 0; night < kNights; ++night) {
    char date[11];
    // Months of 28 days keep the dates valid: night 0 is 01-01-2027, night 149 is 06-10-2027.
    std::snprintf(date, sizeof date, "%02d-%02d-2027", 1 + night / 28, 1 + night % 28);
    SeededRandom random;
    // The generator is new each night and only the date differs, so the variety must come from
    // clockSeed.
    random.seed(clockSeed(date, 310, 0));
    std::vector<int> page;
    for (const auto& f : drawFeaturedStocks(stocks, random)) {
      ++quoted[static_cast<std::size_t>(f.stockNumber - 1)];
      page.push_back(f.stockNumber);
    }
    pages.insert(page);
  }
  // 750 quotes of 15 stocks: 50 each on average.
  for (int k = 0; k < 15; ++k) {
    // In a fair draw this count has a standard deviation of about 5.8, so both limits lie more
    // than four deviations from 50.
    EXPECT_GT(quoted[static_cast<std::size_t>(k)], 25) << "stock " << k + 1;
    EXPECT_LT(quoted[static_cast<std::size_t>(k)], 80) << "stock " << k + 1;
  }
  EXPECT_GT(pages.size(), 140u) << "nights repeat the same five";
}

TEST(FeaturedStocks, DistinctDrawsWithRedraws) {
  StockTable stocks;
  for (int k = 0; k < 15; ++k) {
    stocks[k].symbol = "S" + std::to_string(k + 1);
    stocks[k].price = "7";
  }
  stocks[2].price = "12.345";
  stocks[14].price = "0.5";
  // 3; 3 again, redrawn to 15 (a value just below 1); 3 and 15 again, then 1; 2; 8
  const double justBelowOne = std::nextafter(1.0, 0.0);
  // A draw r picks stock floor(r * 15) + 1, so drawFor(2, 15) is stock 3 and 0.5 is stock 8. A
  // repeated stock uses up its draw: five picks and three redraws take the eight values, which
  // left() confirms below.
  test::ScriptedRandom random({test::drawFor(2, 15), test::drawFor(2, 15), justBelowOne,
                               test::drawFor(2, 15), 0.9999999, 0.0, test::drawFor(1, 15), 0.5});
  FeaturedStocks f = drawFeaturedStocks(stocks, random);
  EXPECT_EQ(f[0].stockNumber, 3);
  EXPECT_EQ(f[1].stockNumber, 15);
  EXPECT_EQ(f[2].stockNumber, 1);
  EXPECT_EQ(f[3].stockNumber, 2);
  EXPECT_EQ(f[4].stockNumber, 8);
  EXPECT_EQ(random.left(), 0u);
  EXPECT_EQ(f[0].price, 12.35f);
  EXPECT_EQ(featuredStockLine(f[0]), "     S3 at  12.35 ");
  EXPECT_EQ(featuredStockLine(f[1]), "     S15 at  .5 ");
  EXPECT_EQ(featuredStockLine(f[2]), "     S1 at  7 ");
}

TEST(FeaturedStocks, PriceRoundedToCents) {
  struct Case {
    const char* price;
    float cents;
  };
  const Case cases[] = {{"12.345", 12.35f}, {"12.344", 12.34f}, {"12.50", 12.5f}, {"0.5", 0.5f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.price);
    StockTable stocks;
    for (auto& s : stocks) s.price = c.price;
    // These draws pick stocks 1, 2, 4, 5 and 7, so nothing is redrawn and five values are enough.
    test::ScriptedRandom random({0.0, 0.1, 0.2, 0.3, 0.4});
    EXPECT_EQ(drawFeaturedStocks(stocks, random)[0].price, c.cents);
  }
}

TEST(DayNews, TopNewsWholeAndFiveIndexValues) {
  DayNews n = parseDayNews(test::crlf({"12-21-2026", "Rates cut, markets up", " 50.5", " 49",
                                       "48.25", " 1.5", " 151.5"}),
                           "DAYFILE.DAT");
  EXPECT_EQ(n.topNews, "Rates cut, markets up");
  EXPECT_EQ(n.indexHistory[0], 50.5f);
  EXPECT_EQ(n.indexHistory[4], 151.5f);
  test::expectRunError(
      [] {
        parseDayNews(test::crlf({"d", "news", "1", "2", "3", "4"}), "DAYFILE.DAT");
      },
      "Input past end of file", "DAYFILE.DAT");
  // 1e39 is beyond single precision, which ends near 3.4e38. 70000 fits a float and is still
  // refused, so the accepted range is narrower than the type.
  for (const char* bad : {"1e39", "70000"}) {
    SCOPED_TRACE(bad);
    test::expectRunError(
        [&] {
          parseDayNews(test::crlf({"d", "n", bad, "1", "1", "1", "1"}), "DAYFILE.DAT");
        },
        "Overflow", "DAYFILE.DAT");
  }
}

TEST(ListCap, SinglePrecisionCompare) {
  // The smaller of count and cap comes back as a float, so 10.5 and even -2 pass through
  // unchanged. rowsFor then drops the fraction and turns a negative value into 0 rows.
  EXPECT_EQ(applyListCap(25, 10), 10);
  EXPECT_EQ(applyListCap(25, 50), 25);
  EXPECT_EQ(applyListCap(25, 10.5f), 10.5f);
  EXPECT_EQ(applyListCap(25, -2), -2);
  EXPECT_EQ(rowsFor(10.5f), 10u);
  EXPECT_EQ(rowsFor(-2), 0u);
}

}  // namespace
}  // namespace qx
