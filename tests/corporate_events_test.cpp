#include "midnight/corporate_events.h"

#include <gtest/gtest.h>

namespace qx {
namespace {

TEST(FormatPrice, Table) {
  struct Case {
    const char* amount;
    const char* text;
  };
  const Case cases[] = {{"37.5", "37.50"},
                        {"40.0625", "40.06"},
                        {"7", "7.00"},
                        {"0.05", "0.05"},
                        {"0.004", "0.00"},
                        {"1234.5", "1 234.50"},
                        {"100000", "100 000.00"},
                        {"1234567.891", "1 234 567.89"},
                        {"1234567890.12", "1 234 567 890.12"},
                        {"12345678901.5", "12 345 678 901.50"},
                        {" 40", "40.00"},
                        // Each group at its boundary: the last price without it, the first with.
                        {"0.01", "0.01"},
                        {"0.1", "0.10"},
                        {"0.125", "0.13"},
                        {"999.99", "999.99"},
                        {"1000", "1 000.00"},
                        {"999999.99", "999 999.99"},
                        {"1000000", "1 000 000.00"},
                        {"999999999.99", "999 999 999.99"},
                        {"1000000000", "1 000 000 000.00"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.amount);
    EXPECT_EQ(formatPrice(c.amount, "stock.dat", "price"), c.text);
  }
}

MarketState marketWithStockAt(const char* price, const char* low) {
  MarketState m;
  StockRecord& s = m.stocks[4];
  s = StockRecord{"Kestrel Motors",        "KSTR", "1000", "300", "95", low, "4", "1", price,
                  {"70", "69", "68", "67"}};
  m.players.count = 3;
  m.players.players.resize(3);
  const char* holdings[3] = {"100", "0", "25"};
  // One player holds nothing, to show what an event does to an empty holding.
  for (int p = 0; p < 3; ++p) m.players.players[p].holdings[4] = holdings[p];
  // Distinct line texts reveal whether an event scrolled the log or only replaced a line.
  for (int l = 1; l <= 19; ++l) m.day.line(l) = "line " + std::to_string(l);
  return m;
}

TEST(SplitStock, HalvesThePriceAndDoublesHoldings) {
  MarketState m = marketWithStockAt("80", "30");
  splitStock(m, 5, "12-22-2026");
  const StockRecord& s = m.stocks[4];
  EXPECT_EQ(s.price, " 40");
  // The new price of 40 is still above 30, so the low keeps its old text.
  EXPECT_EQ(s.low, "30");
  EXPECT_EQ(s.high, "95");
  EXPECT_EQ(s.shareCountKept, " 2000");
  EXPECT_EQ(s.shareCountCleared, " 600");
  EXPECT_EQ(s.change, "0");
  EXPECT_EQ(s.trend, "0");
  EXPECT_EQ(s.pastPrices[0], "70");
  EXPECT_EQ(m.players.players[0].holdings[4], " 200");
  EXPECT_EQ(m.players.players[1].holdings[4], "0");
  EXPECT_EQ(m.players.players[2].holdings[4], " 50");
  EXPECT_EQ(m.day.topNews(), "Kestrel Motors splits 2 for 1 at 40.00");
  EXPECT_EQ(m.day.line(19), "12-22-2026---Kestrel Motors splits 2 for 1 at 40.00");
  EXPECT_EQ(m.day.line(18), "line 18");

  // Here the halved price of 40 undercuts the low of 45, so the low follows it.
  MarketState low = marketWithStockAt("80", "45");
  splitStock(low, 5, "12-22-2026");
  EXPECT_EQ(low.stocks[4].low, " 40");

  // The record keeps the exact half, 40.0625, and only the news text is rounded.
  MarketState odd = marketWithStockAt("80.125", "30");
  splitStock(odd, 5, "12-22-2026");
  EXPECT_EQ(odd.stocks[4].price, " 40.0625");
  EXPECT_EQ(odd.day.topNews(), "Kestrel Motors splits 2 for 1 at 40.06");
}

TEST(FoldStock, ReissuedAtFiftyAndHoldingsLost) {
  MarketState m = marketWithStockAt("-.5", "30");
  foldStock(m, 5);
  const StockRecord& s = m.stocks[4];
  EXPECT_EQ(s.price, "50.00");
  EXPECT_EQ(s.high, "50.00");
  EXPECT_EQ(s.low, "50.00");
  EXPECT_EQ(s.change, "0.00");
  EXPECT_EQ(s.trend, "0");
  EXPECT_EQ(s.shareCountCleared, "0");
  EXPECT_EQ(s.shareCountKept, "1000");
  EXPECT_EQ(s.pastPrices[3], "67");
  for (int p = 0; p < 3; ++p) EXPECT_EQ(m.players.players[p].holdings[4], "0");
  EXPECT_EQ(m.day.topNews(), "Kestrel Motors folds.  All is lost.  Re-issued at $50.00.");
  // A fold changes the top news but adds nothing to the dated log.
  EXPECT_EQ(m.day.line(19), "line 19");
}

}  // namespace
}  // namespace qx
