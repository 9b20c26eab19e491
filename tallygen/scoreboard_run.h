#pragma once
// The scoreboard run: configuration, history, standings, featured stocks,
// day file and the two bulletins, each step with its console line.

#include <string>
#include <vector>

#include "run/run_env.h"

namespace qx {

struct ScoreboardEnv : RunEnv {
  ProgressOutput& progress;  // the progress lines, on standard output
};

// `args` are the command-line words after the program name, which name the
// configuration file (configFileName). Returns the exit status; failures are
// thrown as RunError.
int runScoreboard(const std::vector<std::string>& args, ScoreboardEnv& env);

}  // namespace qx
