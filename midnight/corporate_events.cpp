#include "midnight/corporate_events.h"

#include <cmath>

#include "game/number_text.h"
#include "game/run_error.h"

namespace qx {

std::string formatPrice(std::string_view text, const std::string& file, const std::string& what) {
  const double amount = parseNumber(text);
  // Rounds to whole cents, halves upward: 0.004 becomes floor(0.9) = 0 cents.
  const double cents = std::floor(amount * 100 + 0.5);
  if (cents == 0) return "0.00";
  std::string d = formatNumber(cents, Precision::Long, file, what).substr(1);
  // Pads to at least three digits so that one stands before the point: 5 cents go from "5" to
  // "005" to "0.05".
  if (d.size() == 1) d = "00" + d;
  if (d.size() == 2) d = "0" + d;
  std::string t = d.substr(0, d.size() - 2) + "." + d.substr(d.size() - 2);
  // The groups are cut at fixed places measured before any blank went in.
  const std::size_t n = t.size();
  // Offsets 10 and 14 count the blanks already put in. 1234567.89 (n = 10) becomes "1234 567.89",
  // then "1 234 567.89". The later tests parse text holding blanks, so parseNumber must read past
  // them.
  if (parseNumber(t) >= 1000) t = t.substr(0, n - 6) + " " + t.substr(t.size() - 6);
  if (parseNumber(t) >= 1000000) t = t.substr(0, n - 9) + " " + t.substr(t.size() - 10);
  if (parseNumber(t) >= 1000000000) t = t.substr(0, n - 12) + " " + t.substr(t.size() - 14);
  return t;
}

void splitStock(MarketState& market, int k, const std::string& today,
                const std::string& priceFile) {
  StockRecord& stock = market.stocks[k - 1];
  const std::string priceOf = "price of " + stock.name;
  const std::string halved =
      formatNumber(parseNumber(stock.price) / 2, Precision::Long, priceFile, priceOf);
  market.day.topNews() =
      stock.name + " splits 2 for 1 at " + formatPrice(halved, priceFile, priceOf);
  stock.price = halved;
  // In place of the day's entry: the log is not shifted again.
  market.day.line(kNewsLogNewestLine) = today + "---" + market.day.topNews();
  // The text of what overflowed is made only when something does.
  auto doubled = [](const std::string& text, const std::string& file, const auto& what) {
    std::optional<std::string> twice = numberText(parseNumber(text) * 2, Precision::Long);
    if (!twice) throw RunError::overflow(file, what());
    return *std::move(twice);
  };
  const auto shareCount = [&] { return "share count of " + stock.name; };
  stock.shareCountKept = doubled(stock.shareCountKept, kStockFile, shareCount);
  stock.shareCountCleared = doubled(stock.shareCountCleared, kStockFile, shareCount);
  for (int p = 0; p < market.players.count; ++p) {
    const PlayerRecord& player = market.players.players[p];
    std::string& holding = market.players.players[p].holdings[k - 1];
    if (parseNumber(holding) > 0) {
      holding = doubled(holding, kPlayerFile,
                        [&] { return player.name + "'s holding of " + stock.name; });
    }
  }
  if (parseNumber(stock.price) < parseNumber(stock.low)) stock.low = stock.price;
  stock.change = "0";
  stock.trend = "0";
}

void foldStock(MarketState& market, int k) {
  StockRecord& stock = market.stocks[k - 1];
  // Only the top news changes; the log keeps the entry it already has for the day.
  market.day.topNews() = stock.name + " folds.  All is lost.  Re-issued at $50.00.";
  stock.shareCountCleared = "0";
  stock.high = "50.00";
  stock.low = "50.00";
  stock.change = "0.00";
  stock.trend = "0";
  stock.price = "50.00";
  for (int p = 0; p < market.players.count; ++p) market.players.players[p].holdings[k - 1] = "0";
}

}  // namespace qx
