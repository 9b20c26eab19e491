#pragma once
// One player's row of the standings: the player's record and what the
// scoreboard computes for it; and the player file read into such rows.

#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "game/field_reader.h"
#include "game/game_files.h"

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

// The player file as the scoreboard reads it: the count as a number, and a
// row for each record it announces. The rows' fields are views into the
// bytes held here (a field that held line feeds, into its own kept copy), so
// the whole stays where it was made.
class ScorePlayers {
 public:
  // Reads the count and every record it announces; more than 300 is refused.
  explicit ScorePlayers(std::string bytes);
  ScorePlayers(const ScorePlayers&) = delete;
  ScorePlayers& operator=(const ScorePlayers&) = delete;

  float count = 0;
  std::vector<ScoreRow> rows;

 private:
  // The field as a view that lives as long as the rows.
  std::string_view held(const FieldReader& reader, std::string_view field) {
    return reader.inBytes(field) ? field : kept_.emplace_back(field);
  }

  const std::string bytes_;
  std::deque<std::string> kept_;  // stays put as it grows
};

}  // namespace qx
