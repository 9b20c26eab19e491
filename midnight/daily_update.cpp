#include "midnight/daily_update.h"

#include <algorithm>
#include <cmath>

#include "data/number_text.h"
#include "midnight/corporate_events.h"

namespace qx {

namespace {
std::string longText(double value) {
  return formatNumber(value, Precision::Long);
}
double value(const std::string& text) {
  return parseNumber(text);
}

// A stock priced above the split line splits on the day its split draw hits:
// one day in kSplitOdds. A price of exactly the line never splits.
constexpr double kSplitLine = 75;
constexpr int kSplitOdds = 15;
constexpr int kSplitHit = 7;
bool splitDrawHits(double r) {
  return std::floor(r * kSplitOdds) == kSplitHit;
}
}  // namespace

int drawMove(double r) {
  const double m = std::floor(r * 1000);
  return static_cast<int>(std::clamp(roundHalfEven((m - 500) / 100), -5.0, 5.0));
}

void applyDailyUpdate(MarketState& market, const NewsTable& news, const std::string& today,
                      long seconds, RandomSource& random) {
  DayFile& day = market.day;
  day.lastUpdateDate() = today;
  random.seed(seconds);
  const int newsNumber =
      std::clamp(static_cast<int>(std::floor(random.next() * kNewsItems)) + 1, 1, kNewsItems);
  const NewsItem& item = news[newsNumber - 1];
  day.topNews() = item.headline;
  for (int line = kNewsLogOldestLine; line < kNewsLogNewestLine; ++line) {
    day.line(line) = day.line(line + 1);
  }
  day.line(kNewsLogNewestLine) = today + "---" + day.topNews();

  for (int k = 1; k <= kStockCount; ++k) {
    StockRecord& s = market.stocks[k - 1];
    const int move = drawMove(random.next());
    // Each past price takes the one before it, the newest takes the price.
    for (int f = kStockFields; f > kPriceField; --f) s.field(f) = s.field(f - 1);
    // Held wide: a market past the 16-bit range goes on updating.
    const double oldWhole = roundHalfEven(value(s.price));
    s.price = longText(value(s.price) + value(s.trend) + move);
    if (value(item.newsStock) == k) s.price = longText(value(s.price) + value(item.priceChange));
    s.trend = longText((value(s.price) - oldWhole) / 4);
    s.change = longText(value(s.trend) * 4);
    if (value(s.price) < 0) foldStock(market, k);
    if (value(s.price) > value(s.high)) s.high = s.price;
    if (value(s.price) < value(s.low)) s.low = s.price;
    const bool aboveSplitLine = value(s.price) > kSplitLine;
    const double splitDraw = random.next();  // drawn whatever the price
    if (aboveSplitLine && splitDrawHits(splitDraw)) splitStock(market, k, today);
  }

  double indexSum = 0, largestMove = 0;
  int topMover = 0;
  for (int k = 1; k <= kStockCount; ++k) {
    const StockRecord& s = market.stocks[k - 1];
    indexSum = roundHalfEven(indexSum + value(s.price));
    const double size = std::fabs(value(s.change));
    if (size > largestMove) {
      largestMove = roundHalfEven(size);
      topMover = k;
    }
  }
  for (int line = kIndexOldestLine; line > kIndexTodayLine; --line) {
    day.line(line) = day.line(line - 1);
  }
  const float index = static_cast<float>(indexSum) / static_cast<float>(kStockCount);
  day.line(kIndexTodayLine) = formatNumber(static_cast<double>(index), Precision::Short);
  day.line(kTopMoverLine) = formatInteger(topMover);
}

}  // namespace qx
