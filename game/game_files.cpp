#include "game/game_files.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <vector>

#include "game/field_reader.h"
#include "game/number_text.h"
#include "game/record_lines.h"
#include "game/run_error.h"

namespace qx {

namespace {
constexpr const char* kLineEnd = "\r\n";

// The fields of each line of `bytes` (commas plus one), blank lines left out.
std::vector<int> fieldsPerLine(std::string_view bytes) {
  std::vector<int> counts;
  int commas = 0;
  bool blank = true;
  for (char c : bytes) {
    if (c == 26) break;
    if (c == '\r' || c == '\n') {
      if (!blank) counts.push_back(commas + 1);
      commas = 0;
      blank = true;
      continue;
    }
    if (c == ',') ++commas;
    if (c != ' ') blank = false;
  }
  if (!blank) counts.push_back(commas + 1);
  return counts;
}

// What follows the records read: whole records more (a 16th stock line,
// players past the count) are left unread, but fields that make no whole
// record mean the fields before them were shifted (an empty line, a comma a
// hand edit put in a name): the file is refused, naming the line where the
// records stop making sense, rather than rewritten ruined.
void checkLeftOver(const FieldReader& reader, std::string_view bytes, const std::string& file,
                   const RecordLines& layout) {
  if (reader.onlyBlankLeft()) return;
  int left = 0;
  for (int n : fieldsPerLine(reader.rest())) left += n;
  if (left % layout.fields == 0) return;
  throw atDamagedLine(
      RunError::dataPastLastRecord(file, "fields are left over after the last " + layout.record),
      bytes, layout);
}

// The records read by `read`; a file that ends before them is reported at
// the line where they stop making sense, when one does.
template <typename Read>
void readRecords(std::string_view bytes, const RecordLines& layout, Read read) {
  try {
    read();
  } catch (const RunError& e) {
    if (e.failure() != "Input past end of file") throw;
    throw atDamagedLine(e, bytes, layout);
  }
}

template <typename Record>
void appendFields(std::string& bytes, const Record& record, int count) {
  for (int f = 1; f <= count; ++f) {
    bytes += record.field(f);
    bytes += f < count ? "," : kLineEnd;
  }
}
}  // namespace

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
      return holdings.at(static_cast<std::size_t>(f - kFirstHoldingField));
  }
}

StockTable parseStocks(std::string_view bytes, const std::string& file,
                       const StockFieldObserver& onField) {
  FieldReader reader(bytes, file);
  StockTable stocks;
  const RecordLines layout = stockRecordLines();
  readRecords(bytes, layout, [&] {
    for (int k = 1; k <= kStockCount; ++k) {
      reader.setPlace("stock record", static_cast<std::size_t>(k), kStockCount);
      for (int f = 1; f <= kStockFields; ++f) {
        stocks[k - 1].field(f) = reader.fieldView();
        if (onField) onField(k, f, stocks[k - 1]);
      }
    }
  });
  checkLeftOver(reader, bytes, file, layout);
  return stocks;
}

std::string formatStocks(const StockTable& stocks) {
  std::string bytes;
  std::size_t size = 0;
  for (const auto& s : stocks) {
    for (int f = 1; f <= kStockFields; ++f) size += s.field(f).size() + 2;
  }
  bytes.reserve(size);
  for (const auto& s : stocks) appendFields(bytes, s, kStockFields);
  return bytes;
}

PlayerRecord readPlayer(FieldReader& reader) {
  PlayerRecord p;
  readPlayer(reader, p);
  return p;
}

void readPlayer(FieldReader& reader, PlayerRecord& into) {
  into.name = reader.fieldView();
  into.cash = reader.fieldView();
  into.lastTradeDate = reader.fieldView();
  for (auto& holding : into.holdings) holding = reader.fieldView();
}

RecordLines stockRecordLines() {
  return {"stock record", kStockFields, 1, kStockCount, {3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}};
}

RecordLines playerRecordLines(std::size_t count) {
  return {"player record",
          kPlayerFields,
          2,
          count,
          {2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18}};
}

void readPlayers(std::string_view bytes, std::size_t count, const std::function<void()>& read) {
  readRecords(bytes, playerRecordLines(count), read);
}

void checkPlayersLeftOver(const FieldReader& reader, std::string_view bytes,
                          const std::string& file, std::size_t count) {
  checkLeftOver(reader, bytes, file, playerRecordLines(count));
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
  const auto count = static_cast<std::size_t>(result.count);
  result.players.reserve(count);
  readPlayers(bytes, count, [&] {
    for (int p = 1; p <= result.count; ++p) {
      reader.setPlace("player record", static_cast<std::size_t>(p), count);
      readPlayer(reader, result.players.emplace_back());
      if (onPlayer) onPlayer(p, result.players.back());
    }
  });
  checkPlayersLeftOver(reader, bytes, file, count);
  return result;
}

std::string formatPlayers(const PlayerFile& players) {
  std::string bytes = formatInteger(players.count) + " " + kLineEnd;
  const auto records =
      std::span(players.players).first(static_cast<std::size_t>(std::max(0, int{players.count})));
  // Each record's 18 fields are copied once into a buffer sized once.
  std::size_t size = bytes.size();
  for (const PlayerRecord& p : records) {
    size += p.name.size() + p.cash.size() + p.lastTradeDate.size() + kPlayerFields + 1;
    for (const std::string& h : p.holdings) size += h.size();
  }
  std::size_t at = bytes.size();
  bytes.resize(size);
  char* const out = bytes.data();
  auto put = [&](const std::string& field, char after) {
    std::memcpy(out + at, field.data(), field.size());
    at += field.size();
    out[at++] = after;
  };
  for (const PlayerRecord& p : records) {
    put(p.name, ',');
    put(p.cash, ',');
    put(p.lastTradeDate, ',');
    for (std::size_t k = 0; k + 1 < p.holdings.size(); ++k) put(p.holdings[k], ',');
    put(p.holdings.back(), '\r');
    out[at++] = '\n';
  }
  return bytes;
}

DayFile parseDayFile(std::string_view bytes, const std::string& file) {
  FieldReader reader(bytes, file);
  DayFile day;
  int n = 0;
  for (auto& line : day.lines) {
    reader.setPlace("line " + std::to_string(++n) + " of " + std::to_string(kDayFileLines), false);
    line = reader.line();
  }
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
  int n = 0;
  for (auto& item : news) {
    reader.setPlace("news item", static_cast<std::size_t>(++n), kNewsItems);
    item.headline = reader.line();
    item.newsStock = reader.fieldView();
    item.priceChange = reader.fieldView();
  }
  return news;
}

}  // namespace qx
