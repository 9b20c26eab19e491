#pragma once
// The five stocks each bulletin quotes, the top news and index history of the
// day file, and the cap on the number of players listed.

#include <array>
#include <string>
#include <string_view>

#include "data/game_files.h"
#include "data/run_seams.h"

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

struct DayNews {
  std::string topNews;
  std::array<float, 5> indexHistory{};  // today first
};

// Line 1 skipped, line 2 whole, then five number fields. An index value past
// the single-precision range or whose bar would pass 32767 bytes is "Overflow".
DayNews parseDayNews(std::string_view bytes, const std::string& file);
DayNews readDayFile();

inline constexpr const char* kScoreboardDayFile = "DAYFILE.DAT";

// playerCount lowered to listCap when above it (single-precision compare).
float applyListCap(float playerCount, float listCap);

}  // namespace qx
