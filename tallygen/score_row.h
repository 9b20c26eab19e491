#pragma once
// One player's row of the standings: the player's record and what the
// scoreboard computes for it.

#include <cstdint>

#include "data/game_files.h"

namespace qx {

struct ScoreRow {
  PlayerRecord player;
  std::int32_t netWorth = 0;
  std::int32_t yesterdayWorth = -1;  // -1: the history has no record of the player
  float percentChange = -1;          // -1: no percentage (yesterday 0 or below)
};

}  // namespace qx
