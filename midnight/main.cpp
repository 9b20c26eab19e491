// MIDNIGHT: moves the market forward one day, at most once per date.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>

#include "data/run_error.h"
#include "data/run_seams.h"
#include "midnight/maintenance_run.h"
#include "window/terminal_presenter.h"

namespace {

constexpr const char* kUsage =
    "usage: MIDNIGHT\n"
    "Run in the game folder, once a night before TALLYGEN. It moves the market\n"
    "forward one day (at most once per date) and takes no arguments.\n"
    "  --help     show this text\n"
    "  --version  show the version\n"
    "Set MIDNIGHT_PACING=off (or 0, no, false) to draw the windows without pauses.\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) {
    std::string arg = argv[1];
    if (argc == 2 && arg == "--help") {
      std::fputs(kUsage, stdout);
      return qx::kExitOk;
    }
    if (argc == 2 && arg == "--version") {
      std::puts("MIDNIGHT 1.0.0");
      return qx::kExitOk;
    }
    std::fprintf(stderr, "MIDNIGHT: unexpected argument '%s'; nothing was changed\n%s", argv[1],
                 kUsage);
    return qx::kExitUsage;
  }

  qx::SystemClock clock;
  qx::SeededRandom random;
  int status = qx::kExitOk;
  std::string failure;
  {
    std::unique_ptr<qx::ScreenPresenter> presenter;
    if (qx::stdoutIsTerminal()) {
      presenter = std::make_unique<qx::TerminalPresenter>(
          STDOUT_FILENO, qx::pacingWanted(std::getenv("MIDNIGHT_PACING")));
    } else {
      presenter = std::make_unique<qx::NullPresenter>();
    }
    qx::MaintenanceEnv env{clock, random, *presenter};
    try {
      status = qx::runMaintenance(env);
    } catch (const qx::RunError& e) {
      failure = e.report("MIDNIGHT");
      status = e.exitStatus();
    } catch (const std::exception& e) {
      failure = std::string("MIDNIGHT: ") + e.what();
      status = qx::kExitIoError;
    }
  }  // the terminal is given back here, so the message below stays visible
  if (!failure.empty()) std::fprintf(stderr, "%s\n", failure.c_str());
  return status;
}
