#include "data/game_files.h"

#include "data/field_reader.h"
#include "data/number_text.h"
#include "data/run_error.h"

namespace qx {

namespace {
constexpr const char* kLineEnd = "\r\n";

template <typename Record>
std::string joinFields(const Record& record, int count) {
  std::string line;
  for (int f = 1; f <= count; ++f) {
    line += record.field(f);
    line += f < count ? "," : kLineEnd;
  }
  return line;
}
}  // namespace

// The cast is valid because the record itself is not const here; it keeps the numbering in one
// switch.
std::string& StockRecord::field(int f) {
  return const_cast<std::string&>(static_cast<const StockRecord&>(*this).field(f));
}

const std::string& StockRecord::field(int f) const {
  switch (f) {
    case 1:
      return name;
    case 2:
      return symbol;
    case 3:
      return shareCountKept;
    case 4:
      return shareCountCleared;
    case 5:
      return high;
    case 6:
      return low;
    case 7:
      return change;
    case 8:
      return trend;
    case kPriceField:
      return price;
    default:
      // Field 10 is pastPrices[0] and field 13 is pastPrices[3]. Field 14 makes at() throw, and so
      // does 0, whose negative index turns into a huge one.
      return pastPrices.at(static_cast<std::size_t>(f - kPriceField - 1));
  }
}

std::string& PlayerRecord::field(int f) {
  return const_cast<std::string&>(static_cast<const PlayerRecord&>(*this).field(f));
}

const std::string& PlayerRecord::field(int f) const {
  switch (f) {
    case 1:
      return name;
    case 2:
      return cash;
    case 3:
      return lastTradeDate;
    default:
      // Field 4 is holdings[0], field 18 is holdings[14]; numbers outside the record throw.
      return holdings.at(static_cast<std::size_t>(f - kFirstHoldingField));
  }
}

StockTable parseStocks(std::string_view bytes, const std::string& file,
                       const StockFieldObserver& onField) {
  FieldReader reader(bytes, file);
  StockTable stocks;
  for (int k = 1; k <= kStockCount; ++k) {
    for (int f = 1; f <= kStockFields; ++f) {
      stocks[k - 1].field(f) = reader.field();
      if (onField) onField(k, f, stocks[k - 1]);
    }
  }
  return stocks;
}

std::string formatStocks(const StockTable& stocks) {
  std::string bytes;
  for (const auto& s : stocks) bytes += joinFields(s, kStockFields);
  return bytes;
}

PlayerRecord readPlayer(FieldReader& reader) {
  PlayerRecord p;
  for (int f = 1; f <= kPlayerFields; ++f) p.field(f) = reader.field();
  return p;
}

PlayerFile parsePlayers(std::string_view bytes, const std::string& file, int capacity,
                        const PlayerObserver& onPlayer) {
  FieldReader reader(bytes, file);
  PlayerFile result;
  result.count = toInt16(reader.numberField(), file);
  if (result.count < 0) {
    throw RunError("Bad player count", file, kExitDataError,
                   "the file announces " + std::to_string(result.count) + " players");
  }
  if (result.count > capacity) {
    throw tooMany("players", static_cast<std::size_t>(result.count),
                  static_cast<std::size_t>(capacity), file);
  }
  for (int p = 1; p <= result.count; ++p) {
    result.players.push_back(readPlayer(reader));
    if (onPlayer) onPlayer(p, result.players.back());
  }
  return result;
}

std::string formatPlayers(const PlayerFile& players) {
  // A count of 3 is written as " 3 " and the line end, with a blank on both sides.
  std::string bytes = formatInteger(players.count) + " " + kLineEnd;
  // The count, not the vector's size, sets the rows written, so it must never exceed the rows
  // held.
  for (int p = 0; p < players.count; ++p) bytes += joinFields(players.players[p], kPlayerFields);
  return bytes;
}

DayFile parseDayFile(std::string_view bytes, const std::string& file) {
  FieldReader reader(bytes, file);
  DayFile day;
  for (auto& line : day.lines) line = reader.line();
  return day;
}

std::string formatDayFile(const DayFile& day) {
  std::string bytes;
  for (const auto& line : day.lines) bytes += line + kLineEnd;
  return bytes;
}

NewsTable parseNews(std::string_view bytes, const std::string& file) {
  FieldReader reader(bytes, file);
  NewsTable news;
  for (auto& item : news) {
    item.headline = reader.line();
    item.newsStock = reader.field();
    item.priceChange = reader.field();
  }
  return news;
}

}  // namespace qx
