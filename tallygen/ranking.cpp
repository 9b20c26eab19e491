#include "tallygen/ranking.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <string_view>
#include <utility>

#include "game/number_text.h"
#include "game/run_error.h"
#include "tallygen/history_file.h"

namespace qx {

namespace {
bool fitsInt32(double value) {
  return value >= -2147483648.0 && value <= 2147483647.0;
}

std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  // Division in C++ drops the fraction towards zero; this step takes it down instead, so -7 / 2
  // gives -4, not -3.
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

std::array<double, kStockCount> pricesOf(const StockTable& stocks) {
  std::array<double, kStockCount> prices{};
  for (int s = 0; s < kStockCount; ++s) prices[s] = parseNumber(stocks[s].price);
  return prices;
}

// A total that leaves the 32-bit range is blamed on the price when one share
// at it is already past any net worth (stock.dat), and otherwise on the
// player's cash or holdings (qrvuser.dat).
std::int32_t netWorthAt(const PlayerFields& player, const StockTable& stocks,
                        const std::array<double, kStockCount>& prices) {
  const double cash = roundHalfEven(parseNumber(player.cash));
  if (!fitsInt32(cash)) {
    throw RunError::overflow(kPlayerFile, "net worth of " + std::string(player.name));
  }
  std::int32_t total = static_cast<std::int32_t>(cash);
  for (int s = 0; s < kStockCount; ++s) {
    const double sum = roundHalfEven(prices[s] * parseNumber(player.holdings[s]) + total);
    if (!fitsInt32(sum)) {
      if (!fitsInt32(prices[s])) {
        throw RunError::overflow(
            kStockFile,
            "price of " + stocks[s].name + " in the net worth of " + std::string(player.name));
      }
      throw RunError::overflow(kPlayerFile, "net worth of " + std::string(player.name));
    }
    total = static_cast<std::int32_t>(sum);
  }
  return total;
}
// The history's records by name, the first record of each name counting:
// an open table of at least twice as many slots, one allocation for all.
class RecordsByName {
 public:
  explicit RecordsByName(const std::vector<HistoryRecord>& records) {
    std::size_t size = 16;
    while (size < 2 * records.size()) size *= 2;
    slots_.assign(size, nullptr);
    for (const HistoryRecord& record : records) {
      std::size_t i = slotOf(record.name);
      while (slots_[i] && slots_[i]->name != record.name) i = (i + 1) & (size - 1);
      if (!slots_[i]) slots_[i] = &record;
    }
  }
  const HistoryRecord* find(std::string_view name) const {
    for (std::size_t i = slotOf(name); slots_[i]; i = (i + 1) & (slots_.size() - 1)) {
      if (slots_[i]->name == name) return slots_[i];
    }
    return nullptr;
  }

 private:
  std::size_t slotOf(std::string_view name) const {
    std::uint64_t hash = 14695981039346656037u;  // FNV-1a
    for (char c : name) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211u;
    return static_cast<std::size_t>(hash) & (slots_.size() - 1);
  }
  std::vector<const HistoryRecord*> slots_;
};
}  // namespace

std::int32_t netWorthOf(const PlayerFields& player, const StockTable& stocks) {
  return netWorthAt(player, stocks, pricesOf(stocks));
}

float percentChangeOf(std::int32_t today, std::int32_t yesterday) {
  // No percentage can be taken of zero or a negative worth, so -1 is returned; this also covers
  // the -1 set for a player with no record.
  if (yesterday <= 0) return -1.0f;
  std::int64_t difference = static_cast<std::int64_t>(today) - yesterday;
  // Counts tenths of a percent, rounded to the nearest with halves going up. From 1500 to 1620 it
  // is 241500 / 3000, rounded down to 80, or 8.0. The products need 64 bits.
  std::int64_t tenths =
      floorDiv(2000 * difference + yesterday, 2 * static_cast<std::int64_t>(yesterday));
  return static_cast<float>(static_cast<double>(tenths) / 10.0);
}

void computeNetWorths(std::vector<ScoreRow>& rows, const StockTable& stocks,
                      const History& history) {
  const auto prices = pricesOf(stocks);
  const RecordsByName byName(history.records);
  for (auto& row : rows) {
    row.netWorth = netWorthAt(row.player, stocks, prices);
    row.yesterdayWorth = -1;
    if (const HistoryRecord* found = byName.find(row.player.name)) {
      const HistoryRecord& record = *found;
      const double yesterday = roundHalfEven(parseNumber(record.yesterday));
      if (!fitsInt32(yesterday)) {
        throw RunError::overflow(kHistoryFile,
                                 "yesterday's net worth of " + std::string(record.name));
      }
      row.yesterdayWorth = static_cast<std::int32_t>(yesterday);
    }
    row.percentChange = percentChangeOf(row.netWorth, row.yesterdayWorth);
  }
}

void rankPlayers(std::vector<ScoreRow>& rows) {
  // The sorts order row numbers only (rows[from[i]] belongs at i); each row
  // then moves once, to its place.
  const std::size_t count = rows.size();
  std::vector<std::size_t> from(count);
  for (std::size_t i = 0; i < count; ++i) from[i] = i;
  // Where no two net worths are equal, largest first is one order, which any
  // sort finds; the selection sort's exchanges matter only among ties.
  std::sort(from.begin(), from.end(),
            [&](std::size_t a, std::size_t b) { return rows[a].netWorth > rows[b].netWorth; });
  const auto tie = std::adjacent_find(from.begin(), from.end(), [&](std::size_t a, std::size_t b) {
    return rows[a].netWorth == rows[b].netWorth;
  });
  if (tie != from.end()) {
    std::vector<std::int32_t> worth(count);
    for (std::size_t i = 0; i < count; ++i) {
      worth[i] = rows[i].netWorth;
      from[i] = i;
    }
    for (std::size_t slot = 0; slot + 1 < count; ++slot) {
      std::size_t best = slot;
      std::int32_t most = worth[slot];
      for (std::size_t r = slot + 1; r < count; ++r) {
        if (most < worth[r]) {
          best = r;
          most = worth[r];
        }
      }
      std::swap(worth[best], worth[slot]);
      std::swap(from[best], from[slot]);
    }
  }
  // Each cycle of the order is followed once, with one row held aside.
  for (std::size_t start = 0; start < count; ++start) {
    if (from[start] == start) continue;
    ScoreRow held = std::move(rows[start]);
    std::size_t slot = start;
    for (std::size_t next = from[slot]; next != start; next = from[slot]) {
      rows[slot] = std::move(rows[next]);
      from[slot] = slot;
      slot = next;
    }
    rows[slot] = std::move(held);
    from[slot] = slot;
  }
}

}  // namespace qx
