#include "tallygen/scoreboard_run.h"

#include <string>

#include "files/file_read.h"
#include "files/file_replace.h"
#include "game/game_files.h"
#include "game/run_error.h"
#include "platform/platform.h"
#include "tallygen/bulletin_paths.h"
#include "tallygen/bulletins.h"
#include "tallygen/config.h"
#include "tallygen/day_news.h"
#include "tallygen/featured_stocks.h"
#include "tallygen/history_file.h"
#include "tallygen/page_set.h"
#include "tallygen/ranking.h"
#include "tallygen/row_count.h"

namespace qx {

// Every file is read and written here; the steps between are pure.
int runScoreboard(const std::vector<std::string>& args, ScoreboardEnv& env) {
  ProgressOutput& out = env.progress;
  const std::string configName = configFileName(args);
  // Held to the end of the run; a half-finished MIDNIGHT update is finished
  // or discarded first, so the pages never show half of one.
  const GameFolderSession session = enterGameFolder(
      {kHistoryFile, kStockFile, kPlayerFile, kScoreboardDayFile}, {configName}, {}, env.notice,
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
    const std::string& colourPath = config.colourBulletinPath;
    out.writeLine("Updating " + plainPath + " & " + colourPath);
    checkPathsGiven(config, configName);
    const std::string& htmlPath = config.htmlPagePath;
    const std::string& jsonPath = config.jsonFilePath;
    if (!htmlPath.empty() || !jsonPath.empty()) out.writeLine(webPagesLine(config));
    const std::vector<std::string> protectedFiles = filesNoPageReplaces(configName);
    std::vector<std::string> pagePaths;
    for (const PageFormat& format : pageFormats()) pagePaths.push_back(config.*format.path);
    checkPagePaths(pagePaths, protectedFiles);
    const BulletinInput input{config, featured, news, listed, rows};
    Bulletins pages = buildBulletins(input, env.clock);
    // The history and every page land together, each only once complete.
    std::vector<FileContent> files;
    files.reserve(1 + pageFormats().size());
    files.push_back({kHistoryFile, std::move(newHistory)});
    const WebFacts facts{input, pages.date, pages.time};
    for (const PageFormat& format : pageFormats()) {
      const std::string& path = config.*format.path;
      if (!path.empty()) files.push_back(pageWriter.page(path, format.make(pages, facts)));
    }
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
