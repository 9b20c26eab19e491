// TALLYGEN: writes the scoreboard bulletins from the game files.

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "data/run_error.h"
#include "data/run_seams.h"
#include "platform/platform.h"
#include "tallygen/scoreboard_run.h"

int main(int argc, char** argv) {
  std::vector<std::string> args = qx::platform::arguments(argc, argv);
  if (!args.empty()) args.erase(args.begin());  // the program's own name
  qx::SystemClock clock;
  qx::SeededRandom random;
  qx::StdoutConsole console;
  qx::ScoreboardEnv env{clock, random, console, [](const std::string& line) {
                          std::fflush(stdout);
                          std::fprintf(stderr, "TALLYGEN: %s\n", line.c_str());
                        }};
  try {
    int status = qx::runScoreboard(args, env);
    // The files are done; a console text that did not arrive is still a failure.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
      std::fprintf(stderr, "TALLYGEN: standard output: Device I/O error (%s)\n",
                   "its text could not be written; the files were written");
      return qx::kExitIoError;
    }
    return status;
  } catch (const qx::RunError& e) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", e.report("TALLYGEN").c_str());
    return e.exitStatus();
  } catch (const std::exception& e) {
    std::fflush(stdout);
    std::fprintf(stderr, "TALLYGEN: %s\n", e.what());
    return qx::kExitIoError;
  }
}
