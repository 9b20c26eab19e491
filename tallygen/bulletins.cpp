#include "tallygen/bulletins.h"

#include <cmath>

#include "data/run_error.h"
#include "tallygen/print_template.h"

namespace qx {

namespace {

constexpr const char* kEnd = "\r\n";
const std::string kEsc = "\x1b";

std::string bytes(int value, int count = 1) {
  return std::string(static_cast<std::size_t>(count), static_cast<char>(value));
}
std::string blanks(int count) {
  return std::string(static_cast<std::size_t>(count), ' ');
}

const std::string kNameField = "\\" + blanks(23) + "\\";
const std::string kDateField = "\\      \\";
const std::string kMoneyField = "$$,###,###,###.##";

const std::string kStockCellTemplate = "  \\ \\ ###.##  ";
const std::string kIndexTemplate = "####.###";
const std::string kNewTraderTemplate =
    kNameField + kDateField + " " + kMoneyField + blanks(8) + "New Trader" + blanks(4) + "N/A";
const std::string kBustedTraderTemplate =
    kNameField + kDateField + " " + kMoneyField + blanks(6) + "Busted Trader" + blanks(3) + "N/A";
const std::string kRankedRowTemplate =
    kNameField + kDateField + " " + kMoneyField + " " + kMoneyField + "  ###.#%";

const std::string kAnsiRowHead =
    kEsc + "[1;34m" + kNameField + kEsc + "[35m" + kDateField + " " + kEsc + "[31m" + kMoneyField;
const std::string kAnsiIndexTemplate = kEsc + "[1;33m####.###";
const std::string kAnsiNewTraderTemplate = kAnsiRowHead + " " + kEsc + "[36m" + blanks(7) +
                                           "New Trader" + blanks(2) + kEsc + "[37m" + blanks(2) +
                                           "N/A";
const std::string kAnsiBustedTraderTemplate = kAnsiRowHead + " " + kEsc + "[35m" + blanks(5) +
                                              "Busted Trader " + kEsc + "[37m" + blanks(2) + "N/A";
const std::string kAnsiRankedRowTemplate =
    kAnsiRowHead + " " + kEsc + "[32m" + kMoneyField + "  " + kEsc + "[33m###.#%";

// Player names and dates come from callers: an ESC byte in them would send
// terminal controls to every reader of the bulletin.
std::string withoutEscape(std::string text) {
  for (char& c : text) {
    if (c == '\x1b') c = '?';
  }
  return text;
}

enum class RowKind { NewTrader, BustedTrader, Ranked };
RowKind rowKind(const ScoreRow& row) {
  if (row.yesterdayWorth == -1) return RowKind::NewTrader;
  if (row.yesterdayWorth == 0) return RowKind::BustedTrader;
  return RowKind::Ranked;
}

// Each template scanned once per run.
const CompiledTemplate kStockCell(kStockCellTemplate);
const CompiledTemplate kIndex(kIndexTemplate);
const CompiledTemplate kAnsiIndex(kAnsiIndexTemplate);
const CompiledTemplate kNewTraderRow(kNewTraderTemplate);
const CompiledTemplate kBustedTraderRow(kBustedTraderTemplate);
const CompiledTemplate kRankedRow(kRankedRowTemplate);
const CompiledTemplate kAnsiNewTraderRow(kAnsiNewTraderTemplate);
const CompiledTemplate kAnsiBustedTraderRow(kAnsiBustedTraderTemplate);
const CompiledTemplate kAnsiRankedRow(kAnsiRankedRowTemplate);

std::vector<TemplateValue> rowValues(const ScoreRow& row) {
  std::string name = withoutEscape(row.player.name);
  std::string date = shortTradeDate(withoutEscape(row.player.lastTradeDate));
  if (rowKind(row) != RowKind::Ranked) return {std::move(name), std::move(date), row.netWorth};
  return {std::move(name), std::move(date), row.netWorth, row.yesterdayWorth, row.percentChange};
}

const CompiledTemplate& plainRow(const ScoreRow& row) {
  switch (rowKind(row)) {
    case RowKind::NewTrader:
      return kNewTraderRow;
    case RowKind::BustedTrader:
      return kBustedTraderRow;
    case RowKind::Ranked:
      break;
  }
  return kRankedRow;
}

const CompiledTemplate& ansiRow(const ScoreRow& row) {
  switch (rowKind(row)) {
    case RowKind::NewTrader:
      return kAnsiNewTraderRow;
    case RowKind::BustedTrader:
      return kAnsiBustedTraderRow;
    case RowKind::Ranked:
      break;
  }
  return kAnsiRankedRow;
}

std::string stockCells(const FeaturedStocks& featured) {
  std::string cells;
  for (const auto& f : featured) cells += kStockCell.render({f.symbol, f.price});
  return cells;
}

std::string boxEdge(int left, int middle, int right) {
  return bytes(left) + bytes(middle) + bytes(205, 70) + bytes(middle) + bytes(right);
}

const std::string kColumnRule = bytes(205, 14) + blanks(10) + bytes(205, 9) + blanks(6) +
                                bytes(205, 9) + blanks(8) + bytes(205, 11) + blanks(4) +
                                bytes(205, 7);

const char* const kIndexLabels[5] = {
    "Today      :", "Yesterday  :", "2 Days Ago :", "3 Days Ago :", "4 Days Ago :"};
const int kIndexBars[5] = {177, 176, 178, 177, 176};
const char* const kAnsiBarColours[5] = {"[1;31m", "[1;34m", "[1;35m", "[1;32m", "[1;36m"};

class Page {
 public:
  void line(const std::string& text) { text_ += text + kEnd; }
  std::string text_;
};

void plainHead(Page& page, const BulletinInput& in, Clock& clock) {
  const std::string& system = in.config.systemName;
  page.line("Current Standings on " + system + " for QuorvaneExchange:");
  page.line(" ");
  std::string time = clock.timeText();
  page.line("Price for Selected Stocks at " + time + " on " + clock.dateText());
  page.line(" ");
  page.line(boxEdge(201, 203, 187));
  page.line(bytes(204) + bytes(185) + stockCells(in.featured) + bytes(204) + bytes(185));
  page.line(boxEdge(200, 202, 188));
  page.line(" ");
  page.line("Today's Top News Story:");
  page.line(" ");
  page.line(in.news.topNews);
  page.line(" ");
  page.line(" ");
  page.line("Quorvane Index for the Past Five Days:");
  page.line(" ");
  for (int day = 4; day >= 0; --day) {
    float v = in.news.indexHistory[static_cast<std::size_t>(day)];
    page.line(kIndexLabels[day] + indexBar(v, static_cast<char>(kIndexBars[day])) +
              kIndex.render({v}));
  }
  page.line(" ");
  page.line("Top" + printText(in.playerCount) + "Player Standings on " + system + ":");
  page.line(" ");
  page.line(blanks(10) + bytes(201) + bytes(205, 55) + bytes(187));
  page.line(blanks(10) + bytes(186) + blanks(5) + bytes(240) +
            " QuorvaneExchange                Portfolios " + bytes(240) + blanks(4) + bytes(186));
  page.line(blanks(10) + bytes(186) + blanks(5) + bytes(240) + " Last Updated" + blanks(20) +
            clock.dateText() + " " + bytes(240) + blanks(4) + bytes(186));
  page.line(blanks(10) + bytes(200) + bytes(205, 55) + bytes(188));
  page.line(" ");
  page.line("Stock Exchange          Last Date       Today's         Yesterday's    Percent");
  page.line("Portfolio for            Traded        Net Worth         Net Worth     Change");
  page.line(kColumnRule);
}

void ansiHead(Page& page, const BulletinInput& in, Clock& clock) {
  const std::string& system = in.config.systemName;
  page.line(kEsc + "[0;31;47mCurrent Standings on " + kEsc + "[34m" + system + kEsc +
            "[31m for QuorvaneExchange:" + kEsc + "[0m");
  page.line(" ");
  std::string time = clock.timeText();
  page.line(kEsc + "[1;34mPrice for Selected Stocks at " + time + " on " + clock.dateText());
  page.line(" ");
  page.line(kEsc + "[0;35m" + boxEdge(201, 203, 187));
  page.line(kEsc + "[0;35m" + bytes(204) + bytes(185) + kEsc + "[32m" + stockCells(in.featured) +
            kEsc + "[35m" + bytes(204) + bytes(185));
  page.line(kEsc + "[0;35m" + boxEdge(200, 202, 188));
  page.line(" ");
  page.line(kEsc + "[0;32mToday's Top News Story:");
  page.line(" ");
  page.line(kEsc + "[1;33m" + in.news.topNews);
  page.line(" ");
  page.line(" ");
  page.line(kEsc + "[1;31mQuorvane Index for the Past Five Days:");
  page.line(" ");
  for (int day = 4; day >= 0; --day) {
    float v = in.news.indexHistory[static_cast<std::size_t>(day)];
    page.line(kEsc + "[1;33m" + kIndexLabels[day] + kEsc + kAnsiBarColours[day] +
              indexBar(v, static_cast<char>(kIndexBars[day])) + kAnsiIndex.render({v}));
  }
  page.line(kEsc + "[0m");
  page.line(kEsc + "[0;31mTop" + printText(in.playerCount) + "Player Standings on " + kEsc +
            "[1;34m" + system + kEsc + "[0;31m:");
  page.line(" ");
  page.line(blanks(10) + kEsc + "[1;32m" + bytes(201) + bytes(205, 55) + bytes(187));
  page.line(blanks(10) + kEsc + "[1;32m" + bytes(186) + kEsc + "[33m" + blanks(5) + bytes(240) +
            " " + kEsc + "[35mQuorvaneExchange                Portfolios " + kEsc + "[33m" +
            bytes(240) + blanks(4) + kEsc + "[32m" + bytes(186));
  page.line(blanks(10) + kEsc + "[1;32m" + bytes(186) + kEsc + "[33m" + blanks(5) + bytes(240) +
            " " + kEsc + "[31mLast Updated" + blanks(20) + clock.dateText() + " " + kEsc + "[33m" +
            bytes(240) + blanks(4) + kEsc + "[32m" + bytes(186));
  page.line(blanks(10) + kEsc + "[1;32m" + bytes(200) + bytes(205, 55) + bytes(188));
  page.line(" ");
  page.line(kEsc +
            "[1;33mStock Exchange          Last Date       Today's         Yesterday's    Percent");
  page.line(kEsc +
            "[1;33mPortfolio for            Traded        Net Worth         Net Worth     Change");
  page.line(kEsc + "[0;33m" + kColumnRule);
}

}  // namespace

std::string shortTradeDate(const std::string& d) {
  std::string first = d.size() <= 6 ? d : d.substr(0, 6);
  std::string last = d.size() <= 2 ? d : d.substr(d.size() - 2);
  return first + last;
}

std::string indexBar(float value, char bar) {
  double n = std::floor(static_cast<double>(value) / 2.0);
  return n < 1 ? std::string() : std::string(static_cast<std::size_t>(n), bar);
}

StandingsLines standingsLines(const ScoreRow& row) {
  // The plain and the colour row have alike fields: the values are laid once.
  const LaidValues laid = plainRow(row).lay(rowValues(row));
  return {plainRow(row).render(laid), ansiRow(row).render(laid)};
}

std::string plainStandingsLine(const ScoreRow& row) {
  return plainRow(row).render(rowValues(row));
}

std::string ansiStandingsLine(const ScoreRow& row) {
  return ansiRow(row).render(rowValues(row));
}

Bulletins buildBulletins(const BulletinInput& in, Clock& clock) {
  Page plain, ansi;
  plainHead(plain, in, clock);
  ansiHead(ansi, in, clock);
  for (std::size_t i = 1; static_cast<float>(i) <= in.playerCount && i <= in.rows.size(); ++i) {
    const StandingsLines lines = standingsLines(in.rows[i - 1]);
    plain.line(lines.plain);
    ansi.line(lines.ansi);
  }
  plain.line(" ");
  ansi.line(" ");
  ansi.line(kEsc + "[0m");
  return {plain.text_, ansi.text_};
}

}  // namespace qx
