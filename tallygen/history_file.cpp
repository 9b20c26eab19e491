#include "tallygen/history_file.h"

#include <cmath>

#include "data/field_reader.h"
#include "data/file_access.h"
#include "data/number_text.h"
#include "data/run_error.h"
#include "tallygen/print_template.h"

namespace qx {

std::size_t rowsFor(float count) {
  if (!(count >= 1.0f)) return 0;
  // Far past any table's capacity: a count that is refused, not converted.
  return count >= 1e9f ? static_cast<std::size_t>(1e9)
                       : static_cast<std::size_t>(std::floor(count));
}

std::string initialHistory(const std::string& today) {
  return " 1\r\n" + today + "\r\nOswin Trell,1,1\r\n";
}

PreparedHistory prepareHistory(const std::string& today) {
  if (fileExists(kHistoryFile)) {
    std::string bytes = readFile(kHistoryFile);
    if (!bytes.empty()) return {std::move(bytes), false};
  }
  return {initialHistory(today), true};
}

void storeInitialHistory(const PreparedHistory& prepared) {
  // No sync: a crash that loses it leaves a missing or empty file, which the
  // next run fills the same way.
  if (prepared.initial) {
    replaceFile(kHistoryFile, prepared.bytes, systemFileOps(), Durability::Relaxed);
  }
}

History parseHistory(std::string_view bytes, const std::string& file) {
  FieldReader reader(bytes, file);
  History h;
  h.count = toSingle(reader.numberField(), file, "record count");
  h.date = reader.field();
  std::size_t rows = rowsFor(h.count);
  if (rows > static_cast<std::size_t>(kScoreboardCapacity)) {
    throw RunError("Too many records", file, kExitDataError,
                   "the file announces " + std::to_string(rows) + " records, at most " +
                       std::to_string(kScoreboardCapacity) + " are held");
  }
  for (std::size_t i = 0; i < rows; ++i) {
    HistoryRecord r;
    r.name = reader.field();
    r.yesterday = reader.field();
    r.lastRun = reader.field();
    h.records.push_back(std::move(r));
  }
  return h;
}

bool shiftHistory(History& history, const std::string& today) {
  if (today == history.date) return false;
  for (auto& r : history.records) r.yesterday = r.lastRun;
  return true;
}

std::string formatHistory(float playerCount, const std::string& today,
                          const std::vector<ScoreRow>& rows) {
  std::string bytes = printText(playerCount) + "\r\n" + today + "\r\n";
  std::size_t n = std::min(rowsFor(playerCount), rows.size());
  for (std::size_t i = 0; i < n; ++i) {
    bytes += rows[i].player.name + "," + printText(rows[i].yesterdayWorth) + "," +
             printText(rows[i].netWorth) + "\r\n";
  }
  return bytes;
}

}  // namespace qx
