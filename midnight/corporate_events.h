#pragma once
// Splits and folds: the two events that keep the fifteen prices in bounds.

#include <string>
#include <string_view>

#include "midnight/market_state.h"

namespace qx {

// A price with two decimals and a blank between thousands groups:
//   "37.5" -> "37.50";  "0.004" -> "0.00";  "1234.5" -> "1 234.50";
//   "1234567890.12" -> "1 234 567 890.12"
// A price whose cents cannot be written is "Overflow" on `file`, with `what`.
std::string formatPrice(std::string_view text, const std::string& file, const std::string& what);

// Stock k (1-15) splits 2 for 1: price halved, share counts and positive
// holdings doubled, its own news line in place of the day's news.
// `priceFile` holds the value the price came from (stock.dat, or news.dat when
// the day's news made it); a value that cannot be written names its file.
void splitStock(MarketState& market, int k, const std::string& today,
                const std::string& priceFile = kStockFile);

// Stock k (1-15) folds: re-issued at 50.00 and every holding of it lost.
void foldStock(MarketState& market, int k);

}  // namespace qx
