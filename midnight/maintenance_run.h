#pragma once
// The maintenance run: title and phase windows, the three game files loaded
// with running status texts, the once-a-day update or its refusal, the wipe.

#include "data/run_seams.h"
#include "window/terminal_presenter.h"

namespace qx {

inline constexpr const char* kCommitRecord = "midnight.commit";

struct MaintenanceEnv {
  Clock& clock;
  RandomSource& random;
  ScreenPresenter& presenter;
};

// Returns the exit status; failures are thrown as RunError.
int runMaintenance(MaintenanceEnv& env);

}  // namespace qx
