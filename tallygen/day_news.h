#pragma once
// What the scoreboard takes from the day file: the top news and the market
// index of the last five days.

#include <array>
#include <string>
#include <string_view>

#include "game/game_files.h"

namespace qx {

// The scoreboard's name for MIDNIGHT's dayfile.dat: names match ignoring case.
inline constexpr const char* kScoreboardDayFile = "DAYFILE.DAT";

struct DayNews {
  std::string topNews;
  std::array<float, kIndexDays> indexHistory{};  // today first
};

// Line 1 skipped, line 2 whole, then five number fields. An index value past
// the single-precision range or whose bar would pass 32767 bytes is "Overflow".
DayNews parseDayNews(std::string_view bytes, const std::string& file);

}  // namespace qx
