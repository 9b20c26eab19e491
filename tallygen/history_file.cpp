#include "tallygen/history_file.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "files/file_read.h"
#include "game/field_reader.h"
#include "game/number_text.h"
#include "game/record_lines.h"
#include "game/run_error.h"
#include "tallygen/print_template.h"
#include "tallygen/row_count.h"

namespace qx {

std::string initialHistory(const std::string& today) {
  return " 1\r\n" + today + "\r\nOswin Trell,1,1\r\n";
}

PreparedHistory historyToLoad(std::string found, const std::string& today) {
  if (!found.empty()) return {std::move(found), false};
  return {initialHistory(today), true};
}

namespace {

History readHistory(std::string_view bytes, const std::string& file) {
  FieldReader reader(bytes, file);
  History h;
  reader.setPlace("line 1, the record count", false);
  h.count = toSingle(reader.numberField(), file, "record count");
  reader.setPlace("line 2, the date", false);
  h.date = reader.field();
  std::size_t rows = rowsFor(h.count);
  if (rows > static_cast<std::size_t>(kScoreboardCapacity)) {
    throw tooMany("records", rows, kScoreboardCapacity, file);
  }
  const RecordLines layout{"record", 3, 3, rows, {2, 3}};
  h.records.resize(rows);
  try {
    auto held = [&](std::string_view field) {
      if (reader.inBytes(field)) return field;
      return std::string_view(*h.kept.emplace_back(std::make_unique<const std::string>(field)));
    };
    std::size_t i = 0;
    for (HistoryRecord& r : h.records) {
      reader.setPlace("record", ++i, rows);
      std::array<std::string_view, 3> plain;
      if (reader.plainFields(plain)) {
        r.name = plain[0];
        r.yesterday = plain[1];
        r.lastRun = plain[2];
        continue;
      }
      r.name = held(reader.fieldView());
      r.yesterday = held(reader.fieldView());
      r.lastRun = held(reader.fieldView());
    }
  } catch (const RunError& e) {
    throw atDamagedLine(e, bytes, layout);
  }
  return h;
}

}  // namespace

History parseHistory(std::string_view bytes, const std::string& file) {
  try {
    return readHistory(bytes, file);
  } catch (const RunError& e) {
    // Nothing else reads or writes it, so the sysop may: without it the run
    // starts it afresh, and only the day's changes are shown from nothing.
    const auto withHint = [&](const std::string& detail) {
      return (detail.empty() ? "" : detail + "; ") + file +
             " is TALLYGEN's own file: removing it lets the next run start it afresh, at the "
             "cost of one day's changes";
    };
    std::vector<std::string> later;
    for (const auto& detail : e.laterDetails()) later.push_back(withHint(detail));
    throw RunError(e.failure(), e.file(), e.exitStatus(), withHint(e.detail()))
        .alsoAt(std::move(later));
  }
}

bool shiftHistory(History& history, const std::string& today) {
  // A repeated run on one day must keep yesterday's figure. With 1500 and 1620 on record, a new
  // date makes yesterday 1620; the same date leaves it 1500.
  if (today == history.date) return false;
  for (auto& r : history.records) r.yesterday = r.lastRun;
  return true;
}

std::string formatHistory(float playerCount, const std::string& today,
                          const std::vector<ScoreRow>& rows) {
  std::string bytes = printText(playerCount) + "\r\n" + today + "\r\n";
  std::size_t n = std::min(rowsFor(playerCount), rows.size());
  std::size_t size = bytes.size();
  for (std::size_t i = 0; i < n; ++i) size += rows[i].player.name.size() + 28;
  bytes.reserve(size);
  for (std::size_t i = 0; i < n; ++i) {
    bytes += rows[i].player.name;
    bytes += ',';
    appendPrintText(bytes, rows[i].yesterdayWorth);
    bytes += ',';
    appendPrintText(bytes, rows[i].netWorth);
    bytes += "\r\n";
  }
  return bytes;
}

bool HistoryOnFailure::store() const {
  if (write_) replaceFile(kHistoryFile, bytes_, durability_);
  return write_;
}

std::string historyWasWritten(const std::string& detail) {
  for (const char* claim :
       {"the files already replaced were put back; nothing was changed", "nothing was changed"}) {
    const std::size_t at = detail.rfind(claim);
    if (at == std::string::npos || at + std::strlen(claim) != detail.size()) continue;
    return detail.substr(0, at) + "TALLYGEN.DAT was written; the pages were not";
  }
  return detail;
}

std::string historyOnDisk() {
  return readIfPresent(kHistoryFile).value_or(std::string());
}

}  // namespace qx
