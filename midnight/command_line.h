#pragma once
// What MIDNIGHT takes from outside: no words but `--restore DATE`, and the
// MIDNIGHT_PACING and MIDNIGHT_KEEP_NIGHTS settings.

#include <optional>
#include <string>
#include <vector>

#include "run/run_program.h"

namespace qx {

extern const Program kMidnight;

// The MIDNIGHT_PACING setting: "off", "0", "no" or "false", in any letter
// case, turns the pauses off; anything else, or no setting (null), keeps them.
bool pacingWanted(const char* setting);

// The MIDNIGHT_KEEP_NIGHTS setting: how many of the last nights to keep, 0
// keeping none; no setting (null) or an empty one is the default 7. Anything
// but a whole number up to 999 stops the run before anything is read (exit
// 64): a typing error never silently loses the kept nights.
//   "3" -> 3;  "0" -> 0;  nullptr -> 7;  "seven", "-1", "1000" -> refused
int keptNightsWanted(const char* setting);

// The night `--restore DATE` names, or nothing for a run of the night.
std::optional<std::string> restoreAsked(const std::vector<std::string>& words);

}  // namespace qx
