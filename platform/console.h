#pragma once
// The console standard output shows, taken for MIDNIGHT's windows: a terminal
// written with escape sequences on POSIX, the console's own cells on Windows.

#include <memory>

#include "screen/presenter.h"

namespace qx::platform {

// Takes the console of standard output until the presenter is gone, and
// gives it back (screen, cursor, colours) on every way out: the normal end,
// an error, and an interrupt, which then ends the run with a non-zero status
// as the system ends an interrupted program. Pauses are empty unless `pacing`.
// Only for a standard output that is a console (stdoutIsConsole()).
std::unique_ptr<ScreenPresenter> takeConsole(bool pacing);

}  // namespace qx::platform
