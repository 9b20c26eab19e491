#include "midnight/maintenance_run.h"

#include "data/commit_record.h"
#include "data/file_read.h"
#include "data/file_replace.h"
#include "data/game_files.h"
#include "midnight/daily_update.h"
#include "midnight/market_state.h"
#include "window/draw_window.h"
#include "window/primitives.h"

namespace qx {

namespace {

// How long each drawing stays on a terminal, in milliseconds.
constexpr int kDrawingPause = 12;
constexpr int kNamePause = 15;
constexpr int kDissolvePassPause = 62;  // eight passes: about half a second

constexpr int kStatusRow = 15;
constexpr int kStatusColumn = 20;
const std::string kTenBlanks(10, ' ');

class MaintenanceRun {
 public:
  explicit MaintenanceRun(MaintenanceEnv& env) : env_(env) {}

  int run() {
    // Held to the end of the run; an update a stopped run left is finished
    // or discarded before anything is read.
    const GameFolderSession session = enterGameFolder(
        {kStockFile, kDayFile, kPlayerFile, kNewsFile}, env_.notice, env_.lockWaitMillis);

    screen_.clear();
    show();
    drawPhaseWindow(2, 2, 24, 77, 15, 1, "QuorvaneExchange - Daily Maintenance Module");

    drawPhaseWindow(10, 10, 20, 70, 11, 3, "Reading Stock Information");
    statusBackground_ = 3;
    market_.stocks =
        parseStocks(readFile(kStockFile), kStockFile, [&](int, int field, const StockRecord& s) {
          showStatus(s.name);
          if (field == 13) env_.presenter.pause(kNamePause);
        });

    drawPhaseWindow(10, 10, 20, 70, 11, 2, "Reading the Dayfile");
    statusBackground_ = 2;
    market_.day = parseDayFile(readFile(kDayFile), kDayFile);

    drawPhaseWindow(10, 10, 20, 70, 11, 4, "Reading Player Information");
    statusBackground_ = 4;
    market_.players = parsePlayers(readFile(kPlayerFile), kPlayerFile, kMaintenanceCapacity,
                                   [&](int, const PlayerRecord& p) {
                                     showStatus(p.name);
                                     env_.presenter.pause(kNamePause);
                                   });

    const std::string today = env_.clock.dateText();
    if (today != market_.day.lastUpdateDate()) {
      dailyUpdate(today);
    } else {
      writeStatus("Update already done for today");
    }

    // Each pass waits before it shows, so the last status text stays readable a moment.
    dissolveScreen(screen_, statusAttribute_, [&](const TextScreen& s) {
      env_.presenter.pause(kDissolvePassPause);
      env_.presenter.show(s);
    });
    screen_.clear();
    show();
    return 0;
  }

 private:
  void show() { env_.presenter.show(screen_); }

  void drawPhaseWindow(int top, int left, int bottom, int right, int fg, int bg,
                       const std::string& title) {
    spec_ = WindowSpec{top, left, bottom, right, 2, fg, bg, -1, -2, 11, title, 0, -1};
    drawWindow(screen_, spec_, [&](const TextScreen& s) {
      env_.presenter.show(s);
      env_.presenter.pause(kDrawingPause);
    });
  }

  void writeStatus(const std::string& text) {
    putText(screen_, text, kStatusRow, kStatusColumn, statusAttribute_, 0, 1);
    show();
  }

  void showStatus(const std::string& name) {
    statusAttribute_ = makeAttribute(15, statusBackground_);
    writeStatus(name + kTenBlanks);
  }

  void dailyUpdate(const std::string& today) {
    const NewsTable news = parseNews(readFile(kNewsFile), kNewsFile);
    applyDailyUpdate(market_, news, today, env_.clock.secondsSinceMidnight(), env_.random);
    if (market_.players.count == 0) {
      replaceFile(kDayFile, formatDayFile(market_.day));
      return;
    }
    statusAttribute_ = makeAttribute(15, statusBackground_);
    writeStatus("Recording changes..." + kTenBlanks);
    // A split touches all three files: they land together or not at all.
    replaceFilesCommitted({{kDayFile, formatDayFile(market_.day)},
                           {kStockFile, formatStocks(market_.stocks)},
                           {kPlayerFile, formatPlayers(market_.players)}},
                          kCommitRecord);
  }

  MaintenanceEnv& env_;
  TextScreen screen_;
  WindowSpec spec_;
  MarketState market_;
  int statusBackground_ = 3;
  int statusAttribute_ = 0;
};

}  // namespace

int runMaintenance(MaintenanceEnv& env) {
  return MaintenanceRun(env).run();
}

}  // namespace qx
