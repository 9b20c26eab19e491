#pragma once
// The maintenance run: title and phase windows, the three game files loaded
// with running status texts, the once-a-day update or its refusal, the wipe.

#include <string>

#include "files/kept_nights.h"
#include "run/run_env.h"
#include "screen/presenter.h"

namespace qx {

struct MaintenanceEnv : RunEnv {
  ScreenPresenter& presenter;
  int keptNights = kDefaultKeptNights;  // the last nights kept in MIDNIGHT.BAK; 0: none
};

// Returns the exit status; failures are thrown as RunError.
int runMaintenance(MaintenanceEnv& env);

// "Dated after today" (75) when the day file's date `last` is a date after
// `today`; a line that is no date lets the update run.
void refuseDayFromTheFuture(const std::string& last, const std::string& today);

}  // namespace qx
