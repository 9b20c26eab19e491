#include "tallygen/featured_stocks.h"

#include <algorithm>
#include <cmath>

#include "game/number_text.h"
#include "tallygen/print_template.h"

namespace qx {

int drawStockNumber(RandomSource& random) {
  const double r = random.next();
  float single = static_cast<float>(r);
  // A double just below 1 can round up to 1.0f, which would give 16; the float below 1 gives 15.
  if (single >= 1.0f) single = std::nextafter(1.0f, 0.0f);
  int number = static_cast<int>(std::floor(static_cast<double>(single) * 15.0 + 1.0));
  return std::clamp(number, 1, kStockCount);
}

FeaturedStocks drawFeaturedStocks(const StockTable& stocks, RandomSource& random) {
  FeaturedStocks featured;
  featured[0].stockNumber = drawStockNumber(random);
  for (std::size_t k = 1; k < featured.size(); ++k) {
    for (;;) {
      int candidate = drawStockNumber(random);
      bool repeated = false;
      for (std::size_t j = 0; j < k; ++j)
        repeated = repeated || featured[j].stockNumber == candidate;
      if (!repeated) {
        featured[k].stockNumber = candidate;
        break;
      }
    }
  }
  for (auto& f : featured) {
    // Stock numbers count from 1, the table from 0.
    const StockRecord& stock = stocks[f.stockNumber - 1];
    f.symbol = stock.symbol;
    const std::string what = "price of " + stock.name;
    const float p = toSingle(parseNumber(stock.price), kStockFile, what);
    // 12.125 becomes 1212.5, then 1213 after adding the half and rounding down, and so 12.13.
    const double cents = std::floor(static_cast<double>(p) * 100.0 + 0.5);
    f.price = toSingle(cents / 100.0, kStockFile, what);
  }
  return featured;
}

std::string featuredStockLine(const FeaturedStock& stock) {
  return "     " + stock.symbol + " at " + printText(stock.price);
}

}  // namespace qx
