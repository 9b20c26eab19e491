#include "tallygen/scoreboard_run.h"

#include "data/commit_record.h"
#include "data/field_reader.h"
#include "data/file_read.h"
#include "data/file_replace.h"
#include "data/folder_lock.h"
#include "data/game_files.h"
#include "data/number_text.h"
#include "data/run_error.h"
#include "tallygen/bulletin_paths.h"
#include "tallygen/bulletins.h"
#include "tallygen/command_line.h"
#include "tallygen/config.h"
#include "tallygen/day_news.h"
#include "tallygen/featured_stocks.h"
#include "tallygen/history_file.h"
#include "tallygen/ranking.h"
#include "tallygen/row_count.h"
#include "tallygen/web_pages.h"

namespace qx {

namespace {

// The player file as the scoreboard reads it: the count as a number.
std::vector<ScoreRow> parseScorePlayers(std::string_view bytes, float& playerCount) {
  FieldReader reader(bytes, kPlayerFile);
  playerCount = toSingle(reader.numberField(), kPlayerFile, "player count");
  std::size_t rows = rowsFor(playerCount);
  if (rows > static_cast<std::size_t>(kScoreboardCapacity)) {
    throw tooMany("players", rows, kScoreboardCapacity, kPlayerFile);
  }
  std::vector<ScoreRow> table(rows);
  std::size_t n = 0;
  for (auto& row : table) {
    reader.setPlace("player record " + std::to_string(++n) + " of " + std::to_string(rows));
    row.player = readPlayer(reader);
  }
  checkPlayersLeftOver(reader, bytes, kPlayerFile);
  return table;
}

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
      throw RunError("Bad file name or number", configName, kExitCantCreate,
                     std::string(line) + ", is empty");
    }
  }
}

// TALLYGEN.DAT as it is, empty when it is missing (and only then).
std::string historyOnDisk() {
  return readIfPresent(kHistoryFile).value_or(std::string());
}

}  // namespace

// Every file is read and written here; the steps between are pure.
int runScoreboard(const std::vector<std::string>& args, ScoreboardEnv& env) {
  Console& out = env.console;
  const CommandLine command = readCommandLine(args);
  if (!command.answer.empty()) {
    for (const auto& line : command.answer) out.writeLine(line);
    return kExitOk;
  }
  // Held to the end of the run; a half-finished MIDNIGHT update is finished
  // or discarded first, so the pages never show half of one.
  const GameFolderSession session = enterGameFolder(
      {kHistoryFile, kStockFile, kPlayerFile, kScoreboardDayFile}, env.notice, env.lockWaitMillis,
      [&] { out.writeLine("Waiting for another MIDNIGHT or TALLYGEN run to end..."); });
  out.clear();
  out.writeLine("QuorvaneExchange Scoreboard Generator" + std::string(28, ' ') + "[Version 3.5]");
  out.writeLine("");

  const std::string& configName = command.configName;
  out.writeLine("Opening [" + configName + "] as the Configuration File...");
  const ScoreboardConfig config = parseConfig(readConfig(configName), configName);

  const PreparedHistory prepared = historyToLoad(historyOnDisk(), env.clock.dateText());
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
    rows = parseScorePlayers(readFile(kPlayerFile), playerCount);

    if (shiftHistory(history, env.clock.dateText())) {
      out.writeLine("Shifting Net Worth System Data.... (Once a Day)");
    }

    out.writeLine("Calculating net worths for each User...");
    computeNetWorths(rows, stocks, history);

    out.writeLine("Sorting for Display...");
    rankPlayers(rows);
  } catch (const RunError&) {
    // No sync: a crash that loses it leaves a missing or empty file, which
    // the next run fills the same way.
    if (prepared.initial) {
      replaceFile(kHistoryFile, prepared.bytes, fileOps(), Durability::Relaxed);
    }
    throw;
  }

  out.writeLine("Storing NEW Net Worth Stockholder Data....");
  // The new history is stored before the day file is read. It lands in one
  // batch with the bulletins, or on its own when a later step fails.
  const std::string newHistory = formatHistory(playerCount, env.clock.dateText(), rows);
  checkReplaceable(kHistoryFile);
  try {
    out.writeLine("Selecting 5 Random Stocks for Display....");
    env.random.seed(env.clock.seed());
    const FeaturedStocks featured = drawFeaturedStocks(stocks, env.random);
    for (const auto& f : featured) out.writeLine(featuredStockLine(f));

    out.writeLine("Fetching the Daily News Item & Quorvane Index Values....");
    const DayNews news = parseDayNews(readFile(kScoreboardDayFile), kScoreboardDayFile);
    out.writeLine("Today's Top News:");
    out.writeLine("     " + news.topNews);

    playerCount = applyListCap(playerCount, config.listCap);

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
    checkPagePaths({plainPath, ansiPath, htmlPath, jsonPath},
                   {kStockFile, kPlayerFile, kScoreboardDayFile, kNewsFile, kHistoryFile,
                    kCommitRecord, kLockFile, configName});
    const BulletinInput input{config, featured, news, playerCount, rows};
    const Bulletins pages = buildBulletins(input, env.clock);
    // The history and every page land together, each only once complete.
    std::vector<FileContent> files{
        {kHistoryFile, newHistory}, {plainPath, pages.plain}, {ansiPath, pages.ansi}};
    const WebFacts facts{input, pages.date, pages.time};
    if (!htmlPath.empty()) files.push_back({htmlPath, standingsHtml(pages.shown, facts)});
    if (!jsonPath.empty()) files.push_back({jsonPath, standingsJson(facts)});
    replaceFiles(files);
  } catch (const RunError&) {
    replaceFile(kHistoryFile, newHistory);
    throw;
  }

  out.writeLine("Closing all Files...");
  out.writeLine("Returning to PCBoard...");
  return kExitOk;
}

}  // namespace qx
