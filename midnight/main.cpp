// MIDNIGHT: moves the market forward one day, at most once per date.

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "midnight/command_line.h"
#include "midnight/maintenance_check.h"
#include "midnight/maintenance_run.h"
#include "midnight/night_restore.h"
#include "platform/console.h"
#include "platform/platform.h"
#include "run/run_program.h"
#include "run/run_seams.h"
#include "screen/presenter.h"

int main(int argc, char** argv) {
  return qx::runProgram(
      qx::kMidnight, argc, argv,
      [](const auto& words, const qx::NoticeSink& notice) {
        qx::SystemClock clock;
        qx::SeededRandom random;
        const int keptNights = qx::keptNightsWanted(std::getenv("MIDNIGHT_KEEP_NIGHTS"));
        if (const auto asked = qx::restoreAsked(words)) {
          qx::RunEnv env{clock, random, notice};
          std::fputs(qx::restoreKeptNight(*asked, env).c_str(), stdout);
          return 0;
        }
        // Given back when the run ends, however it ends, before any message.
        std::unique_ptr<qx::ScreenPresenter> presenter;
        if (qx::platform::stdoutIsConsole()) {
          presenter = qx::platform::takeConsole(qx::pacingWanted(std::getenv("MIDNIGHT_PACING")));
        } else {
          presenter = std::make_unique<qx::NullPresenter>();
        }
        qx::MaintenanceEnv env{{clock, random, notice}, *presenter, keptNights};
        return qx::runMaintenance(env);
      },
      [](const auto&, const qx::NoticeSink&) {
        qx::SystemClock clock;
        qx::SeededRandom random;
        qx::StdoutProgress out;
        qx::CheckEnv env{clock, random, out};
        return qx::checkMaintenance(env, std::getenv("MIDNIGHT_KEEP_NIGHTS"));
      });
}
