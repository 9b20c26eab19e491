#include "midnight/maintenance_check.h"

#include <cstdint>
#include <limits>
#include <optional>

#include "files/file_read.h"
#include "files/kept_nights.h"
#include "game/game_files.h"
#include "game/run_error.h"
#include "midnight/command_line.h"
#include "midnight/daily_update.h"
#include "midnight/maintenance_run.h"
#include "midnight/market_state.h"
#include "midnight/night_restore.h"

namespace qx {

namespace {

const std::vector<std::string> kRunFiles{kStockFile, kDayFile, kPlayerFile, kNewsFile};

class MaintenanceCheck {
 public:
  MaintenanceCheck(CheckEnv& env, const char* keptNightsSetting)
      : env_(env), report_("MIDNIGHT", env.out), keptNightsSetting_(keptNightsSetting) {}

  int run() {
    // The report's sections, in the order a run meets what each looks at:
    // a section more is a line more here.
    using Section = void (MaintenanceCheck::*)();
    const Section sections[] = {
        &MaintenanceCheck::keptNightsSetting, &MaintenanceCheck::actingUser,
        &MaintenanceCheck::folderLock,        &MaintenanceCheck::caseTwins,
        &MaintenanceCheck::interruptedUpdate, &MaintenanceCheck::gameFiles,
        &MaintenanceCheck::updateDue,         &MaintenanceCheck::filesReplaced,
        &MaintenanceCheck::keptNights,
    };
    for (const Section section : sections) (this->*section)();
    return report_.finish();
  }

 private:
  // Read before anything else, as the run reads it.
  void keptNightsSetting() {
    report_.attempt([&] {
      keep_ = keptNightsWanted(keptNightsSetting_);
      report_.finding("kept nights", keep_ == 0
                                         ? std::string("none are kept (MIDNIGHT_KEEP_NIGHTS=0)")
                                         : "an update keeps the last " + std::to_string(keep_) +
                                               (keep_ == 1 ? " night" : " nights") + " in " +
                                               kKeptNightsFolder);
    });
  }
  void actingUser() {
    acting_ = checkActingUser(
        report_, kRunFiles, {},
        keep_ > 0 ? std::vector<std::string>{kKeptNightsFolder} : std::vector<std::string>{});
  }
  void folderLock() { inProgress_ = checkFolderLock(report_); }
  void caseTwins() { checkCaseTwins(report_, kRunFiles); }
  void interruptedUpdate() { checkInterruptedUpdate(report_, inProgress_); }

  void gameFiles() {
    stocksRead_ =
        report_.attempt([&] { market_.stocks = parseStocks(readFile(kStockFile), kStockFile); });
    if (stocksRead_) report_.finding("reads", "stock.dat: 15 stocks");
    dayRead_ = report_.attempt([&] { market_.day = parseDayFile(readFile(kDayFile), kDayFile); });
    if (dayRead_) report_.finding("reads", "dayfile.dat: 19 lines");
    std::string players;
    if (!report_.attempt([&] { players = readFile(kPlayerFile); })) return;
    try {
      market_.players = parsePlayers(players, kPlayerFile, kMaintenanceCapacity);
      playersRead_ = true;
      report_.finding("reads", "qrvuser.dat: " + std::to_string(market_.players.count) +
                                   (market_.players.count == 1 ? " player" : " players"));
    } catch (const RunError& e) {
      report_.problem(e);
      // Records past what the run holds can still be read, for their own problems.
      if (e.failure() == "Too many players") {
        report_.attempt(
            [&] { parsePlayers(players, kPlayerFile, std::numeric_limits<std::int16_t>::max()); });
      }
    }
  }

  void updateDue() {
    if (!dayRead_) {
      report_.finding("update", "not known while dayfile.dat cannot be read");
      return;
    }
    const std::string today = env_.clock.dateText();
    const std::string last = market_.day.lastUpdateDate();
    if (!report_.attempt([&] { refuseDayFromTheFuture(last, today); })) return;
    if (last == today) {
      done_ = true;
      report_.finding("update", "done today (line 1 of dayfile.dat is " + today +
                                    "): a run writes no game file");
      return;
    }
    due_ = true;
    const bool dayOnly = playersRead_ && market_.players.count == 0;
    report_.finding("update", "due (line 1 of dayfile.dat is \"" + last + "\", today is " + today +
                                  "): a run reads news.dat and replaces " +
                                  (dayOnly ? "dayfile.dat alone, as there are no players"
                                           : "dayfile.dat, stock.dat and qrvuser.dat"));
    NewsTable news;
    if (!report_.attempt([&] { news = parseNews(readFile(kNewsFile), kNewsFile); })) return;
    report_.finding("reads", "news.dat: 90 news items");
    if (stocksRead_ && playersRead_) tryTheUpdate(news, today);
  }

  // The update in memory, with draws of the check's own: a value out of
  // range in the files stops it whatever the draws.
  void tryTheUpdate(const NewsTable& news, const std::string& today) {
    MarketState trial = market_;
    try {
      applyDailyUpdate(trial, news, today, env_.clock.seed(), env_.random);
    } catch (const RunError& e) {
      report_.problem(RunError(e.failure(), e.file(), e.exitStatus(),
                               (e.detail().empty() ? "" : e.detail() + "; ") +
                                   "met in a trial of the update in memory, whose news and "
                                   "moves a run draws anew"));
    }
  }

  void filesReplaced() {
    if (done_) return;
    const bool dayOnly = playersRead_ && market_.players.count == 0;
    checkReplaceableBy(report_, kDayFile, "the day file", acting_.writesAs);
    if (dayOnly) return;
    checkReplaceableBy(report_, kStockFile, "the stocks", acting_.writesAs);
    checkReplaceableBy(report_, kPlayerFile, "the players", acting_.writesAs);
  }

  void keptNights() {
    checkKeptNights(report_, !done_ && keep_ > 0, [](const KeptNight& n) { readKeptNight(n); });
  }

  CheckEnv& env_;
  CheckReport report_;
  const char* keptNightsSetting_;
  int keep_ = 0;
  ActingUser acting_;
  bool inProgress_ = false;
  MarketState market_;
  bool stocksRead_ = false, dayRead_ = false, playersRead_ = false;
  bool due_ = false, done_ = false;
};

}  // namespace

int checkMaintenance(CheckEnv& env, const char* keptNightsSetting) {
  return MaintenanceCheck(env, keptNightsSetting).run();
}

}  // namespace qx
