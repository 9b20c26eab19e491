#pragma once
// TALLYGEN --check: what a run would meet in the game folder and at each
// page's path, every problem a line, with nothing written and nothing taken.

#include <string>
#include <vector>

#include "run/folder_check.h"

namespace qx {

// `args` name the configuration as a run's words do. Reads every file a run
// would read with the run's readers, and says who the run acts as, whether a
// run holds the folder, what it would do with an interrupted update, and each
// page's path with whether it may be written. Returns the status a run would
// end with.
int checkScoreboard(const std::vector<std::string>& args, CheckEnv& env);

}  // namespace qx
