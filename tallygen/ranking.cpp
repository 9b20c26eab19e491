#include "tallygen/ranking.h"

#include <cmath>
#include <utility>

#include "data/number_text.h"
#include "data/run_error.h"
#include "tallygen/history_file.h"

namespace qx {

namespace {
std::int32_t toInt32(double value, const std::string& file, const std::string& what) {
  double r = roundHalfEven(value);
  if (!(r >= -2147483648.0 && r <= 2147483647.0)) {
    throw RunError("Overflow", file, kExitDataError, what);
  }
  return static_cast<std::int32_t>(r);
}

std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}
}  // namespace

std::int32_t netWorthOf(const PlayerRecord& player, const StockTable& stocks) {
  const std::string what = "net worth of " + player.name;
  std::int32_t total = toInt32(parseNumber(player.cash), kPlayerFile, what);
  for (int s = 0; s < kStockCount; ++s) {
    double product = parseNumber(stocks[s].price) * parseNumber(player.holdings[s]);
    total = toInt32(product + total, kPlayerFile, what);
  }
  return total;
}

float percentChangeOf(std::int32_t today, std::int32_t yesterday) {
  if (yesterday <= 0) return -1.0f;
  std::int64_t difference = static_cast<std::int64_t>(today) - yesterday;
  std::int64_t tenths = floorDiv(2000 * difference + yesterday, 2 * static_cast<std::int64_t>(yesterday));
  return static_cast<float>(static_cast<double>(tenths) / 10.0);
}

void computeNetWorths(std::vector<ScoreRow>& rows, const StockTable& stocks,
                      const History& history) {
  for (auto& row : rows) {
    row.netWorth = netWorthOf(row.player, stocks);
    row.yesterdayWorth = -1;
    for (const auto& record : history.records) {
      if (record.name == row.player.name) {
        row.yesterdayWorth = toInt32(parseNumber(record.yesterday), kHistoryFile,
                                     "yesterday's net worth of " + record.name);
        break;
      }
    }
    row.percentChange = percentChangeOf(row.netWorth, row.yesterdayWorth);
  }
}

void rankPlayers(std::vector<ScoreRow>& rows) {
  const std::size_t count = rows.size();
  for (std::size_t k = 2; k <= count; ++k) {
    std::size_t best = k - 1;
    for (std::size_t r = k; r <= count; ++r) {
      if (rows[best - 1].netWorth < rows[r - 1].netWorth) best = r;
    }
    std::swap(rows[best - 1], rows[k - 2]);
  }
}

}  // namespace qx
