#pragma once
// One player's row of the standings: the player's record and what the
// scoreboard computes for it.

#include <array>
#include <cstdint>
#include <string_view>

#include "data/game_files.h"

namespace qx {

// A player's fields as the scoreboard reads them: views into the player
// file's bytes, which whoever holds the rows keeps for as long as the rows.
// The rows are then small and move as plain bytes, and a field is never
// copied.
struct PlayerFields {
  std::string_view name, cash, lastTradeDate;
  std::array<std::string_view, kStockCount> holdings;  // holdings[k - 1] is stock k
};

struct ScoreRow {
  PlayerFields player;
  std::int32_t netWorth = 0;
  std::int32_t yesterdayWorth = -1;  // -1: the history has no record of the player
  float percentChange = -1;          // -1: no percentage (yesterday 0 or below)
};

}  // namespace qx
