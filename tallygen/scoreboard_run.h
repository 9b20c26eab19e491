#pragma once
// The scoreboard run: configuration, history, standings, featured stocks,
// day file and the two bulletins, each step with its console line.

#include <string>
#include <vector>

#include "data/game_folder.h"
#include "data/run_seams.h"

namespace qx {

struct ScoreboardEnv {
  Clock& clock;
  RandomSource& random;
  ProgressOutput& progress;  // the progress lines, on standard output
  NoticeSink notice = {};    // a line for the sysop that is no failure
  int lockWaitMillis = kLockWaitMillis;
};

// `args` are the command-line words after the program name; a lone "--help"
// or "--version" is answered on the console and nothing else is done
// (readCommandLine). Returns the exit status; failures are thrown as RunError.
int runScoreboard(const std::vector<std::string>& args, ScoreboardEnv& env);

}  // namespace qx
