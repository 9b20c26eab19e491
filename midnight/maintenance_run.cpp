#include "midnight/maintenance_run.h"

#include <chrono>
#include <optional>

#include "files/commit_record.h"
#include "files/file_read.h"
#include "files/file_replace.h"
#include "game/game_files.h"
#include "game/run_error.h"
#include "midnight/daily_update.h"
#include "midnight/market_state.h"
#include "midnight/window_layouts.h"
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

// YYYYMMDD of an MM-DD-YYYY date, or 0 when it is not one.
long dateKey(const std::string& date) {
  if (date.size() != 10 || date[2] != '-' || date[5] != '-') return 0;
  long key = 0;
  for (std::size_t i : {6u, 7u, 8u, 9u, 0u, 1u, 3u, 4u}) {
    if (date[i] < '0' || date[i] > '9') return 0;
    key = key * 10 + (date[i] - '0');
  }
  return key;
}

// The day before an MM-DD-YYYY date that dateKey takes.
std::string dayBefore(const std::string& date) {
  using namespace std::chrono;
  const long key = dateKey(date);
  const year_month_day day{year(static_cast<int>(key / 10000)),
                           month(static_cast<unsigned>(key / 100 % 100)),
                           std::chrono::day(static_cast<unsigned>(key % 100))};
  const year_month_day before{sys_days(day) - days(1)};
  const auto two = [](unsigned n) {
    return std::string(1, char('0' + n / 10)) + char('0' + n % 10);
  };
  return two(static_cast<unsigned>(before.month())) + "-" +
         two(static_cast<unsigned>(before.day())) + "-" +
         std::to_string(static_cast<int>(before.year()));
}

}  // namespace

// A machine whose clock is not yet set (a Pi without a real-time clock or a
// network) would apply a day now and another once the clock is right. Once
// the clock is right, the date a clock ahead wrote stops every night until
// the calendar reaches it, so the message says how to end it either way.
void refuseDayFromTheFuture(const std::string& last, const std::string& today) {
  const long lastKey = dateKey(last), todayKey = dateKey(today);
  if (lastKey == 0 || todayKey == 0 || lastKey <= todayKey) return;
  throw RunError("Dated after today", kDayFile, kExitTempFail,
                 std::string(kDayFile) + " is dated " + last + ", after today " + today +
                     "; nothing was changed. If the clock is wrong, set it. If it is right "
                     "now, the last update ran while it was ahead: write yesterday's date on "
                     "line 1 of " +
                     kDayFile + " (line 1 of " + kDayFile + ": " + dayBefore(today) +
                     ") and the next MIDNIGHT updates today");
}

namespace {

class MaintenanceRun {
 public:
  explicit MaintenanceRun(MaintenanceEnv& env) : env_(env), drawing_(env.presenter.visible()) {}

  int run() {
    // Held to the end of the run; an update a stopped run left is finished
    // or discarded before anything is read.
    const GameFolderSession session =
        enterGameFolder({kStockFile, kDayFile, kPlayerFile, kNewsFile}, {},
                        env_.keptNights > 0 ? std::vector<std::string>{kKeptNightsFolder}
                                            : std::vector<std::string>{},
                        env_.notice, env_.lockWaitMillis, [&] { showWaiting(); });

    if (drawing_) screen_.clear();
    show();
    drawWindowShown(titleWindow());

    drawPhaseWindow(kCyan, "Reading Stock Information");
    StockFieldObserver onStockField;
    if (drawing_) {
      onStockField = [&](int, int field, const StockRecord& s) {
        showStatus(s.name);
        if (field == kStockFields) env_.presenter.pause(kNamePause);
      };
    }
    stockRead_ = readTracked(kStockFile);
    market_.stocks = parseStocks(stockRead_.bytes, kStockFile, onStockField);

    drawPhaseWindow(kGreen, "Reading the Dayfile");
    dayRead_ = readTracked(kDayFile);
    market_.day = parseDayFile(dayRead_.bytes, kDayFile);

    drawPhaseWindow(kRed, "Reading Player Information");
    PlayerObserver onPlayer;
    if (drawing_) {
      onPlayer = [&](int, const PlayerRecord& p) {
        showStatus(p.name);
        env_.presenter.pause(kNamePause);
      };
    }
    playerRead_ = readTracked(kPlayerFile);
    market_.players = parsePlayers(playerRead_.bytes, kPlayerFile, kMaintenanceCapacity, onPlayer);

    const std::string today = env_.clock.dateText();
    refuseDayFromTheFuture(market_.day.lastUpdateDate(), today);
    if (today != market_.day.lastUpdateDate()) {
      dailyUpdate(today);
    } else {
      writeStatus("Update already done for today");
    }

    if (drawing_) {
      // Each pass waits before it shows, so the last status text stays readable a moment.
      dissolveScreen(screen_, statusAttribute_, [&](const TextScreen& s) {
        env_.presenter.pause(kDissolvePassPause);
        env_.presenter.show(s);
      });
      screen_.clear();
      show();
    }
    return 0;
  }

 private:
  // Another run holds the folder: a terminal is not left blank meanwhile.
  void showWaiting() {
    if (!drawing_) return;
    putText(screen_, "Waiting for another MIDNIGHT or TALLYGEN run to end...", 12, 13,
            makeAttribute(kWhite, 0), 0, 1);
    show();
  }

  // Without a terminal no screen is built at all: the files are the same.
  void show() {
    if (drawing_) env_.presenter.show(screen_);
  }

  void drawWindowShown(WindowSpec spec) {
    if (!drawing_) return;
    spec_ = std::move(spec);
    drawWindow(screen_, spec_, [&](const TextScreen& s) {
      env_.presenter.show(s);
      env_.presenter.pause(kDrawingPause);
    });
  }

  // The status texts of a phase show on its window's background.
  void drawPhaseWindow(PcColour background, const std::string& title) {
    drawWindowShown(phaseWindow(background, title));
    statusBackground_ = background;
  }

  void writeStatus(const std::string& text) {
    if (!drawing_) return;
    putText(screen_, text, kStatusRow, kStatusColumn, statusAttribute_, 0, 1);
    show();
  }

  // The blanks wipe what is left of a longer text shown there before.
  void showStatus(const std::string& name) {
    statusAttribute_ = makeAttribute(kWhite, statusBackground_);
    writeStatus(name + kTenBlanks);
  }

  // Intended, not an oversight: with no players only the day file is written
  // and "Recording changes..." is not shown. The new prices are dropped while
  // the date, news and index move on, so a game nobody plays yet keeps the
  // prices it was set up with night after night. Keep it so.
  void dailyUpdate(const std::string& today) {
    const NewsTable news = parseNews(readFile(kNewsFile), kNewsFile);
    applyDailyUpdate(market_, news, today, env_.clock.seed(), env_.random);
    try {
      writeUpdate(today);
    } catch (const RunError& e) {
      // A full disk met while the new versions are written, before any file
      // is replaced, carries no word on what changed; every later step says
      // what it left.
      if (e.failure() != RunError::diskFull({}).failure() || !e.detail().empty()) throw;
      throw RunError::diskFull(e.file(), "nothing was changed");
    }
  }

  void writeUpdate(const std::string& today) {
    const bool players = market_.players.count > 0;
    if (!players && env_.keptNights == 0) {
      replaceFile(kDayFile, formatDayFile(market_.day), Durability::Synced, &dayRead_, "MIDNIGHT");
      return;
    }
    if (players) {
      statusAttribute_ = makeAttribute(15, statusBackground_);
      writeStatus("Recording changes..." + kTenBlanks);
    }
    // A split touches all three files: they land together or not at all. A
    // night kept holds all three, so with no players the other two go in as
    // they were read.
    std::optional<NightToKeep> night;
    if (env_.keptNights > 0) night = nextNightToKeep(today);
    replaceFilesCommitted(
        {{kDayFile, formatDayFile(market_.day), &dayRead_},
         {kStockFile, players ? formatStocks(market_.stocks) : stockRead_.bytes, &stockRead_},
         {kPlayerFile, players ? formatPlayers(market_.players) : playerRead_.bytes, &playerRead_}},
        kCommitRecord, "MIDNIGHT", night ? &*night : nullptr);
    // The oldest night goes once the new one has landed.
    if (night) removeOldNights(env_.keptNights);
  }

  MaintenanceEnv& env_;
  const bool drawing_;
  TextScreen screen_;
  WindowSpec spec_;
  MarketState market_;
  // What was read of the files the update replaces, checked again just before.
  FileRead stockRead_, dayRead_, playerRead_;
  int statusBackground_ = kCyan;
  int statusAttribute_ = 0;
};

}  // namespace

int runMaintenance(MaintenanceEnv& env) {
  return MaintenanceRun(env).run();
}

}  // namespace qx
