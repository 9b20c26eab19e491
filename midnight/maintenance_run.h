#pragma once
// The maintenance run: title and phase windows, the three game files loaded
// with running status texts, the once-a-day update or its refusal, the wipe.

#include "data/game_folder.h"
#include "data/run_seams.h"
#include "screen/presenter.h"

namespace qx {

struct MaintenanceEnv {
  Clock& clock;
  RandomSource& random;
  ScreenPresenter& presenter;
  NoticeSink notice = {};  // a line for the sysop that is no failure
  int lockWaitMillis = kLockWaitMillis;
};

// Returns the exit status; failures are thrown as RunError.
int runMaintenance(MaintenanceEnv& env);

}  // namespace qx
