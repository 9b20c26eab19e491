#pragma once
// The two bulletin pages: plain code-page-437 text and the same page with
// ECMA-48 colour sequences, written side by side line by line.

#include <string>
#include <vector>

#include "data/run_seams.h"
#include "tallygen/config.h"
#include "tallygen/day_news.h"
#include "tallygen/featured_stocks.h"
#include "tallygen/ranking.h"

namespace qx {

struct BulletinInput {
  const ScoreboardConfig& config;
  const FeaturedStocks& featured;
  const DayNews& news;
  float playerCount;  // after the listing cap
  const std::vector<ScoreRow>& rows;
};

struct Bulletins {
  std::string plain, ansi;
};

// «03-15-1996» -> «03-15-96»: the first six characters and the last two.
std::string shortTradeDate(const std::string& lastTradeDate);

// floor(v / 2) bytes of `bar`, none when that is below 1.
std::string indexBar(float value, char bar);

// One standings line of each page for a row.
std::string plainStandingsLine(const ScoreRow& row);
std::string ansiStandingsLine(const ScoreRow& row);
struct StandingsLines {
  std::string plain, ansi;
};
StandingsLines standingsLines(const ScoreRow& row);  // both, the values laid once

// Both pages; the clock is read at each line that shows the date or time.
Bulletins buildBulletins(const BulletinInput& input, Clock& clock);

}  // namespace qx
