#include "tallygen/scoreboard_run.h"

#include <cstring>
#include <deque>
#include <string>
#include <string_view>

#include "data/commit_record.h"
#include "data/field_reader.h"
#include "data/file_read.h"
#include "data/file_replace.h"
#include "data/folder_lock.h"
#include "data/game_files.h"
#include "data/number_text.h"
#include "data/root_run.h"
#include "data/run_error.h"
#include "platform/platform.h"
#include "tallygen/bulletin_paths.h"
#include "tallygen/bulletins.h"
#include "tallygen/config.h"
#include "tallygen/day_news.h"
#include "tallygen/featured_stocks.h"
#include "tallygen/history_file.h"
#include "tallygen/ranking.h"
#include "tallygen/row_count.h"
#include "tallygen/web_pages.h"

namespace qx {

namespace {

// The player file as the scoreboard reads it: the count as a number, and a
// row for each record it announces. The rows' fields are views into the
// bytes held here (a field that held line feeds, into its own kept copy), so
// the whole stays where it was made.
class ScorePlayers {
 public:
  explicit ScorePlayers(std::string bytes);
  ScorePlayers(const ScorePlayers&) = delete;
  ScorePlayers& operator=(const ScorePlayers&) = delete;

  float count = 0;
  std::vector<ScoreRow> rows;

 private:
  // The field as a view that lives as long as the rows.
  std::string_view held(const FieldReader& reader, std::string_view field) {
    return reader.inBytes(field) ? field : kept_.emplace_back(field);
  }

  const std::string bytes_;
  std::deque<std::string> kept_;  // stays put as it grows
};

ScorePlayers::ScorePlayers(std::string bytes) : bytes_(std::move(bytes)) {
  FieldReader reader(bytes_, kPlayerFile);
  count = toSingle(reader.numberField(), kPlayerFile, "player count");
  const std::size_t n = rowsFor(count);
  if (n > static_cast<std::size_t>(kScoreboardCapacity)) {
    throw tooMany("players", n, kScoreboardCapacity, kPlayerFile);
  }
  rows.resize(n);
  readPlayers(bytes_, n, [&] {
    std::size_t p = 0;
    for (auto& row : rows) {
      reader.setPlace("player record", ++p, n);
      PlayerFields& fields = row.player;
      fields.name = held(reader, reader.fieldView());
      fields.cash = held(reader, reader.fieldView());
      fields.lastTradeDate = held(reader, reader.fieldView());
      for (auto& holding : fields.holdings) holding = held(reader, reader.fieldView());
    }
  });
  checkPlayersLeftOver(reader, bytes_, kPlayerFile, n);
}

// What TALLYGEN.DAT is left holding when a later step stops the run: before
// the new history is made, the initial one when there was none (no sync: a
// crash that loses it leaves a missing file, which the next run fills the
// same way); once it is made, the new one, durably.
class HistoryOnFailure {
 public:
  explicit HistoryOnFailure(const PreparedHistory& prepared)
      : bytes_(prepared.bytes), write_(prepared.initial) {}
  void becomes(std::string bytes) {
    bytes_ = std::move(bytes);
    write_ = true;
    durability_ = Durability::Synced;
  }
  void none() { write_ = false; }
  // Whether TALLYGEN.DAT was written.
  bool store() const {
    if (write_) replaceFile(kHistoryFile, bytes_, fileOps(), durability_);
    return write_;
  }

 private:
  std::string bytes_;
  bool write_;
  Durability durability_ = Durability::Relaxed;
};

// A name such as -h, -? or /? is a configuration file's name like any other;
// when no such file is found, say how the program is run.
std::string readConfig(const std::string& name) {
  try {
    return readFile(name);
  } catch (const RunError& e) {
    const bool looksLikeAnOption = !name.empty() && (name[0] == '-' || name[0] == '/');
    if (e.failure() != "File not found" || !looksLikeAnOption) throw;
    throw RunError(e.failure(), e.file(), e.exitStatus(),
                   e.detail() + "; TALLYGEN --help shows how to run it");
  }
}

// An empty bulletin path names no file; the configuration line does.
void checkPathsGiven(const ScoreboardConfig& config, const std::string& configName) {
  const std::pair<const std::string*, const char*> paths[] = {
      {&config.plainBulletinPath, "line 2, the plain bulletin's path"},
      {&config.ansiBulletinPath, "line 3, the ANSI bulletin's path"}};
  for (const auto& [path, line] : paths) {
    if (path->empty()) {
      throw RunError::badFileName(configName, kExitCantCreate, std::string(line) + ", is empty");
    }
  }
}

// How each page is written. A root run whose configuration another user
// owns writes a page only where that user could: as that user, or at the
// file itself where only root can change the path to it. Decided as soon as
// the configuration is read, so a refusal comes before anything is written.
class PageWriter {
 public:
  PageWriter(const ScoreboardConfig& config, const std::string& configName,
             const std::optional<platform::Account>& namedBy) {
    if (!namedBy) return;
    asUser_.emplace(*namedBy);
    for (const std::string* path : {&config.plainBulletinPath, &config.ansiBulletinPath,
                                    &config.htmlPagePath, &config.jsonFilePath}) {
      if (!path->empty()) places_.emplace_back(*path, placeNamedPage(*path, *namedBy, configName));
    }
  }

  FileContent page(const std::string& path, std::string bytes) {
    for (const auto& [given, place] : places_) {
      if (given != path) continue;
      FileOps* ops = place.asUser ? &*asUser_ : nullptr;
      return {place.path, std::move(bytes), nullptr, ops};
    }
    return {path, std::move(bytes)};
  }

 private:
  std::optional<FileOpsAs> asUser_;
  std::vector<std::pair<std::string, PagePlace>> places_;
};

// A failure's detail once TALLYGEN.DAT was written after it: where it said
// that nothing was changed (the pages put back), it says what holds now.
std::string historyWasWritten(const std::string& detail) {
  for (const char* claim :
       {"the files already replaced were put back; nothing was changed", "nothing was changed"}) {
    const std::size_t at = detail.rfind(claim);
    if (at == std::string::npos || at + std::strlen(claim) != detail.size()) continue;
    return detail.substr(0, at) + "TALLYGEN.DAT was written; the pages were not";
  }
  return detail;
}

// TALLYGEN.DAT as it is, empty when it is missing (and only then).
std::string historyOnDisk() {
  return readIfPresent(kHistoryFile).value_or(std::string());
}

}  // namespace

// Every file is read and written here; the steps between are pure.
int runScoreboard(const std::vector<std::string>& args, ScoreboardEnv& env) {
  ProgressOutput& out = env.progress;
  const std::string configName = configFileName(args);
  // Held to the end of the run; a half-finished MIDNIGHT update is finished
  // or discarded first, so the pages never show half of one.
  const GameFolderSession session = enterGameFolder(
      {kHistoryFile, kStockFile, kPlayerFile, kScoreboardDayFile}, {configName}, env.notice,
      env.lockWaitMillis,
      [&] { out.writeLine("Waiting for another MIDNIGHT or TALLYGEN run to end..."); });
  out.clear();
  out.writeLine("QuorvaneExchange Scoreboard Generator" + std::string(28, ' ') + "[Version 3.5]");
  out.writeLine("");

  out.writeLine("Opening [" + configName + "] as the Configuration File...");
  const ScoreboardConfig config =
      parseConfig(readConfig(configName), configName, platform::separator());
  PageWriter pageWriter(config, configName, session.pagesAs);

  const std::string today = env.clock.dateText();
  const PreparedHistory prepared = historyToLoad(historyOnDisk(), today);
  HistoryOnFailure onFailure(prepared);
  try {
    out.writeLine("Fetching Yesterday's Net Worths from TALLYGEN.DAT file....");
    History history = parseHistory(prepared.bytes, kHistoryFile);

    out.writeLine("Reading the Current Stock Values...");
    const StockTable stocks = parseStocks(readFile(kStockFile), kStockFile);

    out.writeLine("Reading the Current Player Information....");
    ScorePlayers players(readFile(kPlayerFile));
    std::vector<ScoreRow>& rows = players.rows;

    if (shiftHistory(history, today)) {
      out.writeLine("Shifting Net Worth System Data.... (Once a Day)");
    }

    out.writeLine("Calculating net worths for each User...");
    computeNetWorths(rows, stocks, history);
    history = History();  // done with: its blocks serve the pages made below

    out.writeLine("Sorting for Display...");
    rankPlayers(rows);

    out.writeLine("Storing NEW Net Worth Stockholder Data....");
    // The new history is stored before the day file is read. It lands in one
    // batch with the pages, or on its own when a later step fails.
    std::string newHistory = formatHistory(players.count, today, rows);
    onFailure.none();
    checkReplaceable(kHistoryFile);
    onFailure.becomes(newHistory);

    out.writeLine("Selecting 5 Random Stocks for Display....");
    env.random.seed(env.clock.seed());
    const FeaturedStocks featured = drawFeaturedStocks(stocks, env.random);
    for (const auto& f : featured) out.writeLine(featuredStockLine(f));

    out.writeLine("Fetching the Daily News Item & Quorvane Index Values....");
    const DayNews news = parseDayNews(readFile(kScoreboardDayFile), kScoreboardDayFile);
    out.writeLine("Today's Top News:");
    out.writeLine("     " + news.topNews);

    const float listed = applyListCap(players.count, config.listCap);

    const std::string& plainPath = config.plainBulletinPath;
    const std::string& ansiPath = config.ansiBulletinPath;
    out.writeLine("Updating " + plainPath + " & " + ansiPath);
    checkPathsGiven(config, configName);
    const std::string& htmlPath = config.htmlPagePath;
    const std::string& jsonPath = config.jsonFilePath;
    if (!htmlPath.empty() || !jsonPath.empty()) {
      std::string web = htmlPath;
      if (!jsonPath.empty()) web += (web.empty() ? "" : " & ") + jsonPath;
      out.writeLine("Updating " + web);
    }
    std::vector<std::string> protectedFiles(std::begin(kGameFiles), std::end(kGameFiles));
    protectedFiles.insert(protectedFiles.end(), {kHistoryFile, kLockFile, configName});
    checkPagePaths({plainPath, ansiPath, htmlPath, jsonPath}, protectedFiles);
    const BulletinInput input{config, featured, news, listed, rows};
    Bulletins pages = buildBulletins(input, env.clock);
    // The history and every page land together, each only once complete.
    std::vector<FileContent> files;
    files.reserve(5);
    files.push_back({kHistoryFile, std::move(newHistory)});
    files.push_back(pageWriter.page(plainPath, std::move(pages.plain)));
    files.push_back(pageWriter.page(ansiPath, std::move(pages.ansi)));
    const WebFacts facts{input, pages.date, pages.time};
    if (!htmlPath.empty())
      files.push_back(pageWriter.page(htmlPath, standingsHtml(pages.shown, facts)));
    if (!jsonPath.empty()) files.push_back(pageWriter.page(jsonPath, standingsJson(facts)));
    replaceFiles(files);
  } catch (const RunError& e) {
    if (!onFailure.store()) throw;
    throw RunError(e.failure(), e.file(), e.exitStatus(), historyWasWritten(e.detail()));
  }

  out.writeLine("Closing all Files...");
  out.writeLine("Returning to PCBoard...");
  return kExitOk;
}

}  // namespace qx
