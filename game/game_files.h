#pragma once
// The records and layouts of the four game files, and the bytes they are read
// from and written as. Every value stays text exactly as read or as computed;
// writing puts it back as held.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qx {

inline constexpr int kStockCount = 15;
inline constexpr int kDayFileLines = 19;
inline constexpr int kNewsItems = 90;

// stock.dat: 13 fields a stock, one line each.
inline constexpr int kStockFields = 13;
inline constexpr int kPriceField = 9;       // the current price
inline constexpr int kPastPriceFields = 4;  // fields 10 to 13, the newest first

// The player file: the count line, then 18 fields a player, one line each.
inline constexpr int kPlayerFields = 18;
inline constexpr int kFirstHoldingField = 4;  // field 3 + k holds stock k

// dayfile.dat, line by line.
enum DayLine : int {
  kLastUpdateDateLine = 1,  // the date of the last update, compared as text
  kTopNewsLine = 2,
  kIndexTodayLine = 3,   // lines 3 to 7: the index today, then one to four
  kIndexOldestLine = 7,  // updates ago
  kTopMoverLine = 8,     // the stock that moved most, 0 when none did
  // line 9 is read by neither program and written back as read
  kNewsLogOldestLine = 10,
  kNewsLogNewestLine = 19,  // lines 10 to 19: date---news, the newest last
};
inline constexpr int kIndexDays = kIndexOldestLine - kIndexTodayLine + 1;

inline constexpr const char* kStockFile = "stock.dat";
inline constexpr const char* kPlayerFile = "qrvuser.dat";
inline constexpr const char* kDayFile = "dayfile.dat";
inline constexpr const char* kNewsFile = "news.dat";

struct StockRecord {
  std::string name, symbol, shareCountKept, shareCountCleared, high, low, change, trend, price;
  std::array<std::string, kPastPriceFields> pastPrices;

  // Field f, 1 to 13, in file order.
  std::string& field(int f);
  const std::string& field(int f) const;
};
using StockTable = std::array<StockRecord, kStockCount>;

struct PlayerRecord {
  std::string name, cash, lastTradeDate;
  std::array<std::string, kStockCount> holdings;  // holdings[k - 1] is stock k

  std::string& field(int f);  // 1 to 18
  const std::string& field(int f) const;
};

struct DayFile {
  std::array<std::string, kDayFileLines> lines;  // lines[0] is line 1

  std::string& line(int n) { return lines[n - 1]; }
  const std::string& line(int n) const { return lines[n - 1]; }
  std::string& lastUpdateDate() { return line(kLastUpdateDateLine); }
  std::string& topNews() { return line(kTopNewsLine); }
};

struct NewsItem {
  std::string headline, newsStock, priceChange;
};
using NewsTable = std::array<NewsItem, kNewsItems>;

struct PlayerFile {
  std::int16_t count = 0;
  std::vector<PlayerRecord> players;  // count rows
};

class FieldReader;
struct RecordLines;

// Called after each field of a stock is read (stock 1-15, field 1-13).
using StockFieldObserver = std::function<void(int stock, int field, const StockRecord&)>;
// Called after all 18 fields of a player are read.
using PlayerObserver = std::function<void(int player, const PlayerRecord&)>;

StockTable parseStocks(std::string_view bytes, const std::string& file,
                       const StockFieldObserver& onField = {});
std::string formatStocks(const StockTable& stocks);

// The line layouts of the two record files: which line holds record 1 and
// which fields hold numbers, for naming the line where a file is damaged.
RecordLines stockRecordLines();
RecordLines playerRecordLines(std::size_t count);

// One player's 18 fields with the field reader.
PlayerRecord readPlayer(FieldReader& reader);
// The same into a record whose strings are reused.
void readPlayer(FieldReader& reader, PlayerRecord& into);
// Runs `read`, which reads the `count` records of the player file `bytes`;
// when the file ends before them, the failure names the line where the
// records stop making sense (an empty line, a line of too few or too many
// fields), when one does.
void readPlayers(std::string_view bytes, std::size_t count, const std::function<void()>& read);
// After the `count` records a player file announces: whole records more are
// left unread, but fields that make no whole record are refused (65), naming
// the line where the records stop making sense. parseStocks does the same
// after its 15 records, and names the line when the file ends early.
void checkPlayersLeftOver(const FieldReader& reader, std::string_view bytes,
                          const std::string& file, std::size_t count);

// The player file as the maintenance run holds it: a 16-bit count (Overflow
// outside its range), refused when negative or above `capacity`.
PlayerFile parsePlayers(std::string_view bytes, const std::string& file, int capacity,
                        const PlayerObserver& onPlayer = {});
std::string formatPlayers(const PlayerFile& players);

DayFile parseDayFile(std::string_view bytes, const std::string& file);
std::string formatDayFile(const DayFile& day);

NewsTable parseNews(std::string_view bytes, const std::string& file);

}  // namespace qx
