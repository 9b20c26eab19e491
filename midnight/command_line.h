#pragma once
// What MIDNIGHT takes from outside: no words of its own, and the
// MIDNIGHT_PACING setting.

#include "run/run_program.h"

namespace qx {

extern const Program kMidnight;

// The MIDNIGHT_PACING setting: "off", "0", "no" or "false", in any letter
// case, turns the pauses off; anything else, or no setting (null), keeps them.
bool pacingWanted(const char* setting);

}  // namespace qx
