#pragma once
// What every run of either program is given: the clock and the random source
// it reads through seams, so that a test fixes the date, the time and every
// draw; the sink for the lines a sysop should read that are no failure; and
// how long it waits for another run's folder lock.

#include "files/folder_lock.h"
#include "files/game_folder.h"
#include "run/run_seams.h"

namespace qx {

struct RunEnv {
  Clock& clock;
  RandomSource& random;
  NoticeSink notice = {};
  int lockWaitMillis = kLockWaitMillis;
};

}  // namespace qx
