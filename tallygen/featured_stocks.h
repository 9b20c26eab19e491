#pragma once
// The five stocks each bulletin quotes, drawn at random and priced to the cent.

#include <array>
#include <string>

#include "game/game_files.h"
#include "run/run_seams.h"

namespace qx {

struct FeaturedStock {
  int stockNumber = 0;
  std::string symbol;
  float price = 0;
};
using FeaturedStocks = std::array<FeaturedStock, 5>;

// One draw: floor(r x 15 + 1) with r taken in single precision (never
// rounded up to 1), so always 1 to 15.
int drawStockNumber(RandomSource& random);

// Five distinct stock numbers: entry 1 as drawn, each later one redrawn until
// it equals none before it; prices rounded to cents, a half cent going up.
// A price past the single-precision range is "Overflow" on stock.dat.
FeaturedStocks drawFeaturedStocks(const StockTable& stocks, RandomSource& random);

// «     XYZ at  12.5 »
std::string featuredStockLine(const FeaturedStock& stock);

}  // namespace qx
