// TALLYGEN: writes the scoreboard bulletins from the game files.

#include "run/run_program.h"
#include "run/run_seams.h"
#include "tallygen/command_line.h"
#include "tallygen/scoreboard_check.h"
#include "tallygen/scoreboard_run.h"

int main(int argc, char** argv) {
  return qx::runProgram(
      qx::kTallygen, argc, argv,
      [](const auto& args, const qx::NoticeSink& notice) {
        qx::SystemClock clock;
        qx::SeededRandom random;
        qx::StdoutProgress console;
        qx::ScoreboardEnv env{{clock, random, notice}, console};
        return qx::runScoreboard(args, env);
      },
      [](const auto& args, const qx::NoticeSink&) {
        qx::SystemClock clock;
        qx::SeededRandom random;
        qx::StdoutProgress out;
        qx::CheckEnv env{clock, random, out};
        return qx::checkScoreboard(args, env);
      });
}
