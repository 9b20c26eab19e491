#include "tallygen/scoreboard_check.h"

#include <optional>

#include "files/file_read.h"
#include "files/root_run.h"
#include "game/game_files.h"
#include "game/run_error.h"
#include "platform/platform.h"
#include "tallygen/bulletin_paths.h"
#include "tallygen/config.h"
#include "tallygen/day_news.h"
#include "tallygen/history_file.h"
#include "tallygen/page_set.h"
#include "tallygen/ranking.h"
#include "tallygen/score_row.h"

namespace qx {

namespace {

const std::vector<std::string> kRunFiles{kHistoryFile, kStockFile, kPlayerFile, kScoreboardDayFile};

// What each page of pageFormats() is, for the report.
const char* const kPageNames[] = {"the plain bulletin, line 2", "the ANSI bulletin, line 3",
                                  "the web page, HTML=", "the JSON file, JSON="};

class ScoreboardCheck {
 public:
  ScoreboardCheck(const std::vector<std::string>& args, CheckEnv& env)
      : env_(env), report_("TALLYGEN", env.out), configName_(configFileName(args)) {}

  int run() {
    // The report's sections, in the order a run meets what each looks at:
    // a section more is a line more here.
    using Section = void (ScoreboardCheck::*)();
    const Section sections[] = {
        &ScoreboardCheck::actingUser,    &ScoreboardCheck::folderLock,
        &ScoreboardCheck::caseTwins,     &ScoreboardCheck::interruptedUpdate,
        &ScoreboardCheck::configuration, &ScoreboardCheck::history,
        &ScoreboardCheck::gameFiles,     &ScoreboardCheck::netWorths,
        &ScoreboardCheck::historyStored, &ScoreboardCheck::dayFile,
        &ScoreboardCheck::pages,         &ScoreboardCheck::keptNights,
    };
    for (const Section section : sections) (this->*section)();
    return report_.finish();
  }

 private:
  void actingUser() { acting_ = checkActingUser(report_, kRunFiles, {configName_}); }
  void folderLock() { inProgress_ = checkFolderLock(report_); }
  void caseTwins() { checkCaseTwins(report_, kRunFiles); }
  void interruptedUpdate() { checkInterruptedUpdate(report_, inProgress_); }
  void keptNights() { checkKeptNights(report_, false); }

  void configuration() {
    std::string bytes;
    if (!report_.attempt([&] { bytes = readConfig(configName_); })) return;
    std::vector<RunError> problems;
    configRead_ = report_.attempt(
        [&] { config_ = parseConfig(bytes, configName_, platform::separator(), &problems); });
    for (const RunError& e : problems) {
      report_.problem(e);
      for (int line : {2, 3}) {
        if (e.detail().starts_with("line " + std::to_string(line) + ","))
          refusedLines_.push_back(line);
      }
    }
    if (!configRead_) return;
    report_.finding("reads", configName_ + ": the board \"" + config_.systemName + "\", at most " +
                                 formatCap() + " players listed");
    if (!acting_.pagesAs) return;
    // A root run decides where each page another user named may go as soon
    // as it has read the configuration.
    for (std::size_t p = 0; p < pageFormats().size(); ++p) {
      const std::string& path = config_.*pageFormats()[p].path;
      if (path.empty()) continue;
      report_.attempt(
          [&] { places_.emplace_back(path, placeNamedPage(path, *acting_.pagesAs, configName_)); });
    }
  }

  std::string formatCap() const {
    std::string text = std::to_string(config_.listCap);
    text.erase(text.find_last_not_of('0') + 1);
    if (!text.empty() && text.back() == '.') text.pop_back();
    return text;
  }

  void history() {
    const std::string today = env_.clock.dateText();
    PreparedHistory prepared;
    if (!report_.attempt([&] { prepared = historyToLoad(historyOnDisk(), today); })) return;
    historyBytes_ = std::move(prepared.bytes);
    historyRead_ = report_.attempt([&] { history_ = parseHistory(historyBytes_, kHistoryFile); });
    if (prepared.initial) {
      report_.finding("reads",
                      std::string(kHistoryFile) + ": missing or empty; a run starts it afresh");
    } else if (historyRead_) {
      report_.finding("reads", std::string(kHistoryFile) + ": " +
                                   std::to_string(history_.records.size()) + " records, dated " +
                                   history_.date);
    }
  }

  void gameFiles() {
    stocksRead_ = report_.attempt([&] { stocks_ = parseStocks(readFile(kStockFile), kStockFile); });
    if (stocksRead_) report_.finding("reads", "stock.dat: 15 stocks");
    std::string bytes;
    if (!report_.attempt([&] { bytes = readFile(kPlayerFile); })) return;
    if (report_.attempt([&] { players_.emplace(std::move(bytes)); })) {
      report_.finding("reads", "qrvuser.dat: " + std::to_string(players_->rows.size()) +
                                   (players_->rows.size() == 1 ? " player" : " players"));
    }
  }

  // Every player's net worth, each a problem of its own when out of range.
  void netWorths() {
    if (!stocksRead_ || !players_) return;
    bool each = true;
    for (const ScoreRow& row : players_->rows) {
      each = report_.attempt([&] { netWorthOf(row.player, stocks_); }) && each;
    }
    if (each && historyRead_) {
      std::vector<ScoreRow> rows = players_->rows;
      report_.attempt([&] { computeNetWorths(rows, stocks_, history_); });
    }
  }

  void historyStored() {
    checkReplaceableBy(report_, kHistoryFile, "the history", acting_.writesAs);
  }

  void dayFile() {
    if (report_.attempt([&] { parseDayNews(readFile(kScoreboardDayFile), kScoreboardDayFile); })) {
      report_.finding("reads", "DAYFILE.DAT: the top news and five index values");
    }
  }

  void pages() {
    if (!configRead_) return;
    // A path refused as it was read is no empty one.
    ScoreboardConfig given = config_;
    for (int line : refusedLines_)
      (line == 2 ? given.plainBulletinPath : given.colourBulletinPath) = "-";
    report_.attempt([&] { checkPathsGiven(given, configName_); });
    const std::vector<std::string> protectedFiles = filesNoPageReplaces(configName_);
    std::vector<std::string> paths;
    std::vector<bool> allowed;
    for (const PageFormat& format : pageFormats()) {
      const std::string& path = config_.*format.path;
      paths.push_back(path);
      allowed.push_back(!path.empty() &&
                        report_.attempt([&] { checkPagePaths({path}, protectedFiles); }));
    }
    // Two pages to one file, once each page is one it may write.
    std::vector<std::string> pagesAllowed;
    for (std::size_t p = 0; p < paths.size(); ++p)
      pagesAllowed.push_back(allowed[p] ? paths[p] : "");
    report_.attempt([&] { checkPagePaths(pagesAllowed, protectedFiles); });
    for (std::size_t p = 0; p < paths.size(); ++p) {
      if (allowed[p]) pageWritable(paths[p], kPageNames[p]);
    }
  }

  // As the run writes the page: as the user who named it where that user may
  // make files, else by root at the file itself; otherwise as the run.
  void pageWritable(const std::string& path, const std::string& what) {
    if (!acting_.pagesAs) {
      checkReplaceableBy(report_, path, what, acting_.writesAs);
      return;
    }
    for (const auto& [given, place] : places_) {
      if (given != path) continue;
      checkReplaceableBy(report_, place.path, what,
                         place.asUser ? acting_.pagesAs : std::optional<platform::Account>());
    }
  }

  CheckEnv& env_;
  CheckReport report_;
  const std::string configName_;
  ActingUser acting_;
  bool inProgress_ = false;
  ScoreboardConfig config_;
  bool configRead_ = false;
  std::vector<int> refusedLines_;  // configuration lines whose page path was refused
  std::vector<std::pair<std::string, PagePlace>> places_;
  std::string historyBytes_;
  History history_;
  bool historyRead_ = false;
  StockTable stocks_;
  bool stocksRead_ = false;
  std::optional<ScorePlayers> players_;
};

}  // namespace

int checkScoreboard(const std::vector<std::string>& args, CheckEnv& env) {
  return ScoreboardCheck(args, env).run();
}

}  // namespace qx
