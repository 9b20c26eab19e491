#include "tallygen/scoreboard_run.h"

#include "data/field_reader.h"
#include "data/file_access.h"
#include "data/game_files.h"
#include "data/number_text.h"
#include "data/run_error.h"
#include "tallygen/bulletins.h"
#include "tallygen/config.h"
#include "tallygen/featured_stocks.h"
#include "tallygen/history_file.h"
#include "tallygen/ranking.h"

namespace qx {

namespace {

// The player file as the scoreboard reads it: the count as a number.
std::vector<ScoreRow> readPlayers(float& playerCount) {
  std::string bytes = readFile(kPlayerFile);
  FieldReader reader(bytes, kPlayerFile);
  playerCount = toSingle(reader.numberField(), kPlayerFile, "player count");
  std::size_t rows = rowsFor(playerCount);
  if (rows > static_cast<std::size_t>(kScoreboardCapacity)) {
    throw RunError("Too many players", kPlayerFile, kExitDataError,
                   "the file announces " + std::to_string(rows) + " players, at most " +
                       std::to_string(kScoreboardCapacity) + " are held");
  }
  std::vector<ScoreRow> table(rows);
  for (auto& row : table) row.player = readPlayer(reader);
  return table;
}

}  // namespace

int runScoreboard(const std::vector<std::string>& args, ScoreboardEnv& env) {
  Console& out = env.console;
  out.clear();
  out.writeLine("QuorvaneExchange Scoreboard Generator" + std::string(28, ' ') + "[Version 3.5]");
  out.writeLine("");

  const std::string configName = configFileName(args);
  out.writeLine("Opening [" + configName + "] as the Configuration File...");
  const ScoreboardConfig config = parseConfig(readFile(configName), configName);

  const PreparedHistory prepared = prepareHistory(env.clock.dateText());
  History history;
  std::vector<ScoreRow> rows;
  float playerCount = 0;
  StockTable stocks;
  try {
    out.writeLine("Fetching Yesterday's Net Worths from TALLYGEN.DAT file....");
    history = parseHistory(prepared.bytes, kHistoryFile);

    out.writeLine("Reading the Current Stock Values...");
    stocks = parseStocks(readFile(kStockFile), kStockFile);

    out.writeLine("Reading the Current Player Information....");
    rows = readPlayers(playerCount);

    if (shiftHistory(history, env.clock.dateText())) {
      out.writeLine("Shifting Net Worth System Data.... (Once a Day)");
    }

    out.writeLine("Calculating net worths for each User...");
    computeNetWorths(rows, stocks, history);

    out.writeLine("Sorting for Display...");
    rankPlayers(rows);
  } catch (const RunError&) {
    storeInitialHistory(prepared);
    throw;
  }

  out.writeLine("Storing NEW Net Worth Stockholder Data....");
  // The new history is stored before the day file is read. It lands in one
  // batch with the bulletins, or on its own when a later step fails.
  const std::string newHistory = formatHistory(playerCount, env.clock.dateText(), rows);
  checkReplaceable(kHistoryFile);
  try {
    out.writeLine("Selecting 5 Random Stocks for Display....");
    env.random.seed(env.clock.secondsSinceMidnight());
    const FeaturedStocks featured = drawFeaturedStocks(stocks, env.random);
    for (const auto& f : featured) out.writeLine(featuredStockLine(f));

    out.writeLine("Fetching the Daily News Item & Quorvane Index Values....");
    const DayNews news = readDayFile();
    out.writeLine("Today's Top News:");
    out.writeLine("     " + news.topNews);

    playerCount = applyListCap(playerCount, config.listCap);

    writeBulletins({config, featured, news, playerCount, rows}, env.clock, out,
                   {{kHistoryFile, newHistory}});
  } catch (const RunError&) {
    replaceFile(kHistoryFile, newHistory);
    throw;
  }

  out.writeLine("Closing all Files...");
  out.writeLine("Returning to PCBoard...");
  return kExitOk;
}

}  // namespace qx
