#include "midnight/daily_update.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "game/number_text.h"
#include "midnight/corporate_events.h"

namespace qx {

namespace {
// A computed value as number text; one that cannot be written is "Overflow"
// on the file that holds the value it came from.
std::string stored(double value, const std::string& file, const std::string& what) {
  return formatNumber(value, Precision::Long, file, what);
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
                      std::uint64_t seed, RandomSource& random) {
  DayFile& day = market.day;
  day.lastUpdateDate() = today;
  random.seed(seed);
  const int newsNumber =
      std::clamp(static_cast<int>(std::floor(random.next() * kNewsItems)) + 1, 1, kNewsItems);
  const NewsItem& item = news[newsNumber - 1];
  day.topNews() = item.headline;
  for (int line = kNewsLogOldestLine; line < kNewsLogNewestLine; ++line) {
    day.line(line) = day.line(line + 1);
  }
  day.line(kNewsLogNewestLine) = today + "---" + day.topNews();

  // The file holding the value each price came from, named when a value made
  // from it cannot be stored: the stock's own, or the news when the day's
  // change outweighed the price it was added to.
  std::array<std::string, kStockCount> priceFile;
  priceFile.fill(kStockFile);
  for (int k = 1; k <= kStockCount; ++k) {
    StockRecord& s = market.stocks[k - 1];
    std::string& from = priceFile[k - 1];
    const int move = drawMove(random.next());
    // Each past price takes the one before it, the newest takes the price.
    for (int f = kStockFields; f > kPriceField; --f) s.field(f) = s.field(f - 1);
    // Held wide: a market past the 16-bit range goes on updating.
    const double oldWhole = roundHalfEven(value(s.price));
    s.price = stored(value(s.price) + value(s.trend) + move, from, "price of " + s.name);
    if (value(item.newsStock) == k) {
      const double change = value(item.priceChange);
      if (std::fabs(change) >= std::fabs(value(s.price))) from = kNewsFile;
      s.price = stored(value(s.price) + change, from, "price of " + s.name);
    }
    s.trend = stored((value(s.price) - oldWhole) / 4, from, "trend of " + s.name);
    s.change = stored(value(s.trend) * 4, from, "change of " + s.name);
    if (value(s.price) < 0) {
      foldStock(market, k);
      from = kStockFile;
    }
    if (value(s.price) > value(s.high)) s.high = s.price;
    if (value(s.price) < value(s.low)) s.low = s.price;
    const bool aboveSplitLine = value(s.price) > kSplitLine;
    const double splitDraw = random.next();  // drawn whatever the price
    if (aboveSplitLine && splitDrawHits(splitDraw)) splitStock(market, k, today, from);
  }

  double indexSum = 0, largestMove = 0;
  int topMover = 0, largestPrice = 1;
  for (int k = 1; k <= kStockCount; ++k) {
    const StockRecord& s = market.stocks[k - 1];
    indexSum = roundHalfEven(indexSum + value(s.price));
    const double size = std::fabs(value(s.change));
    if (size > largestMove) {
      largestMove = roundHalfEven(size);
      topMover = k;
    }
    if (std::fabs(value(s.price)) > std::fabs(value(market.stocks[largestPrice - 1].price))) {
      largestPrice = k;
    }
  }
  for (int line = kIndexOldestLine; line > kIndexTodayLine; --line) {
    day.line(line) = day.line(line - 1);
  }
  // The index is single precision: a sum past its range is blamed on the
  // largest price, which carried it there.
  const std::string& indexFile = priceFile[largestPrice - 1];
  const std::string indexWhat =
      "market index, with the price of " + market.stocks[largestPrice - 1].name;
  const float index = toSingle(indexSum, indexFile, indexWhat) / static_cast<float>(kStockCount);
  day.line(kIndexTodayLine) =
      formatNumber(static_cast<double>(index), Precision::Short, indexFile, indexWhat);
  day.line(kTopMoverLine) = formatInteger(topMover);
}

}  // namespace qx
