// MIDNIGHT: moves the market forward one day, at most once per date.

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "data/run_error.h"
#include "data/run_program.h"
#include "data/run_seams.h"
#include "midnight/maintenance_run.h"
#include "platform/console.h"
#include "platform/platform.h"
#include "screen/presenter.h"

namespace {

constexpr const char* kUsage =
    "usage: MIDNIGHT\n"
    "Run in the game folder, once a night before TALLYGEN. It moves the market\n"
    "forward one day (at most once per date) and takes no arguments.\n"
    "Reads stock.dat, qrvuser.dat, dayfile.dat and, when the update is due,\n"
    "news.dat; the update rewrites the first three.\n"
    "On a terminal it draws its windows; otherwise it prints nothing but a\n"
    "failure, on standard error.\n"
    "Exit status: 0 done (or already done today), 64 an argument it does not take,\n"
    "65 bad data, 66 a file missing or unreadable, 73 a file that cannot be\n"
    "written, 74 disk full or another write error, 75 nothing was changed and a\n"
    "later run may succeed: the game folder was busy with another MIDNIGHT or\n"
    "TALLYGEN run, the game saved a file while MIDNIGHT ran, or dayfile.dat is\n"
    "dated after today (the message says how to end that).\n"
    "  --help     show this text\n"
    "  --version  show the version\n"
    "Set MIDNIGHT_PACING=off (or 0, no, false) to draw the windows without pauses.\n";

}  // namespace

int main(int argc, char** argv) {
  return qx::runProgram("MIDNIGHT", argc, argv, [](const auto& args, const qx::NoticeSink& notice) {
    // "/?" is how Windows asks a program for its usage.
    const bool slashHelp = args.size() == 1 && args[0] == "/?" && !qx::platform::nameMayHold('?');
    if (args.size() == 1 && (args[0] == "--help" || slashHelp)) {
      std::fputs(kUsage, stdout);
      return int{qx::kExitOk};
    }
    if (args.size() == 1 && args[0] == "--version") {
      std::puts("MIDNIGHT " QX_VERSION);
      return int{qx::kExitOk};
    }
    if (!args.empty()) {
      std::fprintf(stderr, "MIDNIGHT: unexpected argument '%s'; nothing was changed\n%s",
                   args[0].c_str(), kUsage);
      return int{qx::kExitUsage};
    }
    qx::SystemClock clock;
    qx::SeededRandom random;
    // Given back when the run ends, however it ends, before any message.
    std::unique_ptr<qx::ScreenPresenter> presenter;
    if (qx::stdoutIsConsole()) {
      presenter = qx::platform::takeConsole(qx::pacingWanted(std::getenv("MIDNIGHT_PACING")));
    } else {
      presenter = std::make_unique<qx::NullPresenter>();
    }
    qx::MaintenanceEnv env{{clock, random, notice}, *presenter};
    return qx::runMaintenance(env);
  });
}
