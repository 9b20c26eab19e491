#include "midnight/daily_update.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>

#include "game/number_text.h"
#include "tests/test_support.h"

namespace qx {
namespace {

// A draw that gives the move wanted: m = 500 + 100 x move.
double moveDraw(int move) {
  // The added half keeps the draw in the middle of its thousandth, away from rounding trouble:
  // move 3 gives 0.8005, which is read as m = 800.
  return (500 + 100 * move + 0.5) / 1000;
}
constexpr double kNoSplit = 0.0;
// This is 0.5, the middle of the eighth of fifteen equal slices, so rounding cannot push it into a
// neighbour.
constexpr double kSplit = 7.5 / 15;

// Price and past prices are all 50 and the trend is 0, so without news or moves the update leaves
// the price at 50. Names count from 1: S7 is stocks[6].
MarketState flatMarket() {
  MarketState m;
  for (int k = 1; k <= 15; ++k) {
    m.stocks[k - 1] = StockRecord{
        "S" + std::to_string(k), "K" + std::to_string(k), "100", "10", "60", "40", "0", "0", "50",
        {"50", "50", "50", "50"}};
  }
  for (int l = 1; l <= 19; ++l) m.day.line(l) = "line " + std::to_string(l);
  return m;
}

NewsTable quietNews() {
  NewsTable news;
  // Stock number 0 matches none of the stocks, so this headline moves no price.
  for (auto& n : news) n = {"Quiet day", "0", "0"};
  return news;
}

// News draw, then a move and a split draw for each stock.
std::vector<double> draws(double newsDraw, std::vector<std::pair<double, double>> perStock) {
  std::vector<double> d{newsDraw};
  // Stocks a test does not mention get a zero move and no split, which makes 31 draws in all.
  perStock.resize(15, {moveDraw(0), kNoSplit});
  for (auto [move, split] : perStock) {
    d.push_back(move);
    d.push_back(split);
  }
  return d;
}

void update(MarketState& m, const NewsTable& news, std::vector<double> script) {
  test::ScriptedRandom random(std::move(script));
  applyDailyUpdate(m, news, "12-22-2026", 3600, random);
  // A leftover draw would mean that the update skipped one and that later draws reached the wrong
  // stock.
  EXPECT_EQ(random.left(), 0u);
  // The generator must be seeded exactly once, with the value passed in.
  EXPECT_EQ(random.seeds, std::vector<std::uint64_t>{3600});
}

// Cron starts every night at 00:05:00: the nights must still differ, as a
// fair draw of the day's news and of every move would.
TEST(DailyUpdate, NightsAtTheSameTimeOfDayDrawAfresh) {
  NewsTable news;
  for (int i = 0; i < kNewsItems; ++i) news[i] = {"News " + std::to_string(i + 1), "0", "0"};
  std::map<std::string, int> headlines;
  std::set<std::string> firstPrices;
  constexpr int kNights = 180;
  for (int night = 0; night < kNights; ++night) {
    // Months of 28 days keep every date valid; the last night is 07-12.
    const int month = 1 + night / 28, day = 1 + night % 28;
    char date[11];
    std::snprintf(date, sizeof date, "%02d-%02d-2027", month, day);
    // A fresh market each night leaves the seed as the only thing that differs.
    MarketState m = flatMarket();
    SeededRandom random;
    applyDailyUpdate(m, news, date, clockSeed(date, 300, 0), random);
    ++headlines[m.day.topNews()];
    firstPrices.insert(m.stocks[0].price);
  }
  // 180 draws of 90 headlines: about 78 distinct, none drawn more than about 8 times.
  EXPECT_GE(headlines.size(), 65u);
  for (const auto& [headline, times] : headlines) EXPECT_LE(times, 10) << headline;
  // Moves run from -5 to 5, so eleven prices around 50 are possible and at least nine must turn
  // up.
  EXPECT_GE(firstPrices.size(), 9u) << "the moves of one stock vary too";
  // The same moment of the same date draws the same.
  EXPECT_EQ(clockSeed("12-22-2026", 300, 0), clockSeed("12-22-2026", 300, 0));
  EXPECT_NE(clockSeed("12-22-2026", 300, 0), clockSeed("12-22-2026", 300, 1));
}

TEST(DrawMove, Distribution) {
  int counts[11] = {};
  for (int m = 0; m < 1000; ++m) ++counts[drawMove((m + 0.5) / 1000) + 5];
  // The counts fit (m - 500) / 100 rounded with ties to the even move: m = 50 and m = 150 both
  // give -4. Even moves therefore get 101 values, odd ones 99, and the two ends 50 and 49.
  const int expected[11] = {50, 101, 99, 101, 99, 101, 99, 101, 99, 101, 49};
  for (int i = 0; i < 11; ++i) EXPECT_EQ(counts[i], expected[i]) << "move " << i - 5;
  // The largest draw below 1 must still give 5 and not step outside the range.
  EXPECT_EQ(drawMove(std::nextafter(1.0, 0.0)), 5);
}

TEST(DailyUpdate, PriceTrendAndChangeOfOneStock) {
  MarketState m = flatMarket();
  m.stocks[0].price = "52";
  m.stocks[0].trend = "1.25";
  m.stocks[1].price = "10.5";
  m.stocks[1].trend = "-2";
  // First stock: 52 + 1.25 + 3 = 56.25, a change of 4.25, and the new trend is a quarter of that,
  // 1.0625. Second stock: 10.5 - 2 - 5 = 3.5, a change of -6.5 and a trend of -1.625.
  update(m, quietNews(), draws(0.0, {{moveDraw(3), kNoSplit}, {moveDraw(-5), kNoSplit}}));
  const StockRecord& a = m.stocks[0];
  EXPECT_EQ(a.price, " 56.25");
  EXPECT_EQ(a.trend, " 1.0625");
  EXPECT_EQ(a.change, " 4.25");
  EXPECT_EQ(a.pastPrices[0], "52");
  EXPECT_EQ(a.pastPrices[1], "50");
  const StockRecord& b = m.stocks[1];
  EXPECT_EQ(b.price, " 3.5");
  EXPECT_EQ(b.trend, "-1.625");
  EXPECT_EQ(b.change, "-6.5");
  EXPECT_EQ(b.low, " 3.5");
  EXPECT_EQ(m.day.line(8), " 2");  // |-6.5| beats 4.25
}

TEST(DailyUpdate, NewsItemMovesItsStockAndLogsTheHeadline) {
  MarketState m = flatMarket();
  NewsTable news = quietNews();
  // The blanks around the stock number must be tolerated; number 3 is index 2.
  news[41] = {"Rates cut, markets up", " 3 ", "2.5"};
  update(m, news, draws(test::drawFor(41, 90), {}));
  EXPECT_EQ(m.stocks[2].price, " 52.5");
  EXPECT_EQ(m.stocks[2].trend, " .625");
  EXPECT_EQ(m.stocks[2].high, "60");
  EXPECT_EQ(m.day.topNews(), "Rates cut, markets up");
  EXPECT_EQ(m.day.line(10), "line 11");
  EXPECT_EQ(m.day.line(18), "line 19");
  EXPECT_EQ(m.day.line(19), "12-22-2026---Rates cut, markets up");
  EXPECT_EQ(m.day.lastUpdateDate(), "12-22-2026");
  EXPECT_EQ(m.day.line(9), "line 9");
}

TEST(DailyUpdate, IndexSumRoundedAfterEveryAddition) {
  struct Case {
    const char* price;
    const char* index;
  };
  // With 50.5 the running sum is rounded to 50, then 100.5 to 100, and so on up to 750, so the
  // index is 50; rounding only at the end would give more. The second row's price is just a label,
  // for 1234 / 15 = 82.26667.
  for (const Case& c : {Case{"50.5", " 50"}, Case{"82.26667", " 82.26667"}}) {
    SCOPED_TRACE(c.price);
    MarketState m = flatMarket();
    for (auto& s : m.stocks) s.price = c.price;
    if (std::string(c.price) == "82.26667") {
      // 1234 in all: fourteen stocks at 82 and one at 86.
      for (auto& s : m.stocks) s.price = "82";
      m.stocks[14].price = "86";
    }
    update(m, quietNews(), draws(0.0, {}));
    EXPECT_EQ(m.day.line(3), c.index);
    EXPECT_EQ(m.day.line(4), "line 3");
    EXPECT_EQ(m.day.line(7), "line 6");
  }
}

TEST(DailyUpdate, TopMover) {
  struct Case {
    std::vector<const char*> prices;  // the moves come from the prices, all trends 0
    const char* topMover;
  };
  // In the last row the largest move so far is stored as 2, so the 2.25 of stock 2 beats it
  // although 2.5 came first.
  const Case cases[] = {{{"54", "44", "52"}, " 2"},  // changes 4, -6, 2
                        {{}, " 0"},
                        {{"52.5", "52.25"}, " 2"}};  // 2.5 gives a largest move of 2
  for (const auto& c : cases) {
    SCOPED_TRACE(c.topMover);
    MarketState m = flatMarket();
    update(m, quietNews(), draws(0.0, {}));  // settles every past price at 50
    for (std::size_t i = 0; i < c.prices.size(); ++i) {
      m.stocks[i].price = "50";
      // The wanted move is put in the trend, since the scripted moves are all zero: 54 gives a
      // trend of 4.
      m.stocks[i].trend = numberText(parseNumber(c.prices[i]) - 50, Precision::Long).value();
    }
    update(m, quietNews(), draws(0.0, {}));
    EXPECT_EQ(m.day.line(8), c.topMover);
  }
}

TEST(DailyUpdate, SplitThenFoldInOneUpdate) {
  MarketState m = flatMarket();
  m.players.count = 1;
  m.players.players.resize(1);
  for (auto& h : m.players.players[0].holdings) h = "10";
  m.stocks[1].price = "80";
  m.stocks[3].price = "90";
  m.stocks[6].price = "1";
  update(m, quietNews(),
         draws(0.0, {{moveDraw(0), kNoSplit},
                     {moveDraw(0), kSplit},
                     {moveDraw(0), kNoSplit},
                     {moveDraw(0), kSplit},
                     {moveDraw(0), kNoSplit},
                     {moveDraw(0), kNoSplit},
                     {moveDraw(-5), kSplit}}));
  EXPECT_EQ(m.stocks[1].price, " 40");
  EXPECT_EQ(m.stocks[3].price, " 45");
  EXPECT_EQ(m.players.players[0].holdings[1], " 20");
  EXPECT_EQ(m.stocks[6].price, "50.00");  // 1 - 5 folds; the split draw is still made
  EXPECT_EQ(m.players.players[0].holdings[6], "0");
  // The fold of S7 comes after both splits and so takes the top news.
  EXPECT_EQ(m.day.topNews(), "S7 folds.  All is lost.  Re-issued at $50.00.");
  EXPECT_EQ(m.day.line(19), "12-22-2026---S4 splits 2 for 1 at 45.00");
  EXPECT_EQ(m.day.line(18), "line 19");
}

TEST(DailyUpdate, PriceOfExactlySeventyFiveNeverSplitsAndZeroDoesNotFold) {
  MarketState m = flatMarket();
  m.stocks[0].price = "75";
  m.stocks[1].price = "5";
  m.stocks[1].trend = "-5";
  // A split needs a price above 75 and a fold a price below 0; both stocks land exactly on their
  // limit, the second by 5 - 5 = 0.
  update(m, quietNews(), draws(0.0, {{moveDraw(0), kSplit}, {moveDraw(0), kNoSplit}}));
  EXPECT_EQ(m.stocks[0].price, " 75");
  EXPECT_EQ(m.stocks[1].price, " 0");
  EXPECT_EQ(m.stocks[1].low, " 0");
}

TEST(DailyUpdate, MarketPastTheSixteenBitRangeKeepsUpdating) {
  MarketState m = flatMarket();
  // The sum reaches 600000, and a single price is already beyond 32767.
  for (auto& s : m.stocks) s.price = "40000";
  update(m, quietNews(), draws(0.0, {}));
  EXPECT_EQ(m.day.line(3), " 40000");
}

}  // namespace
}  // namespace qx
