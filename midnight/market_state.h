#pragma once
// Everything the maintenance run holds while it moves the market one day.

#include "game/game_files.h"

namespace qx {

inline constexpr int kMaintenanceCapacity = 100;  // players the run can hold

struct MarketState {
  StockTable stocks;
  PlayerFile players;
  DayFile day;
};

}  // namespace qx
