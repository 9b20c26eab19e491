#pragma once
// Net worth, yesterday's net worth and the change in percent for every
// player, and the ranking from richest to poorest.

#include <cstdint>
#include <vector>

#include "game/game_files.h"
#include "tallygen/history_file.h"
#include "tallygen/score_row.h"

namespace qx {

// Cash rounded, then each stock's price x holding added and the running total
// rounded (halves to even) after every stock. A total outside the 32-bit
// range stops the run with "Overflow".
std::int32_t netWorthOf(const PlayerFields& player, const StockTable& stocks);

// floor((today - yesterday) / yesterday x 1000 + 0.5) / 10, exactly; -1 when
// yesterday is 0 or below.   (1000, 1050) -> 5.0;  (16, 17) -> 6.3;  (16, 15) -> -6.2
float percentChangeOf(std::int32_t today, std::int32_t yesterday);

void computeNetWorths(std::vector<ScoreRow>& rows, const StockTable& stocks,
                      const History& history);

// Selection sort by net worth, largest first, with its exchange on ties.
void rankPlayers(std::vector<ScoreRow>& rows);

}  // namespace qx
