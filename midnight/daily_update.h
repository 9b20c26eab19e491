#pragma once
// The once-a-day market update over the loaded game state: news, price
// moves, splits and folds, highs and lows, index, top mover and histories.

#include <cstdint>
#include <string>

#include "game/game_files.h"
#include "midnight/market_state.h"
#include "run/run_seams.h"

namespace qx {

// The random part of a price move: (floor(r x 1000) - 500) / 100 rounded
// halves to even, -5 to 5.
int drawMove(double r);

// The update itself, from the day's news to the histories: changes the
// state in memory only, making exactly 31 draws from `random` after seeding
// it with `seed`.
void applyDailyUpdate(MarketState& market, const NewsTable& news, const std::string& today,
                      std::uint64_t seed, RandomSource& random);

}  // namespace qx
