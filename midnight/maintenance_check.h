#pragma once
// MIDNIGHT --check: what a run would meet in the game folder, every problem
// a line, with nothing written and nothing taken.

#include "run/folder_check.h"

namespace qx {

// Reads every file a run would read with the run's readers, and says who
// the run acts as, whether a run holds the folder, what it would do with an
// interrupted update, whether the update is due and whether each file it
// replaces may be. Returns the status a run would end with.
int checkMaintenance(CheckEnv& env, const char* keptNightsSetting);

}  // namespace qx
