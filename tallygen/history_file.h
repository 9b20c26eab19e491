#pragma once
// TALLYGEN.DAT: for every player of the last run, yesterday's net worth and
// the net worth at that run, so each run can show the change since yesterday.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "files/file_replace.h"
#include "tallygen/score_row.h"

namespace qx {

inline constexpr const char* kHistoryFile = "TALLYGEN.DAT";
inline constexpr int kScoreboardCapacity = 300;

// Texts as read: views into the bytes the history was read from, which the
// reader's caller keeps while it uses the history, or into the history's own
// copy of a field that held line feeds.
struct HistoryRecord {
  std::string_view name, yesterday, lastRun;
};

struct History {
  float count = 0;
  std::string date;
  std::vector<HistoryRecord> records;
  // Each its own block, so that the views stay good as the history moves;
  // and a history cannot be copied away from them.
  std::vector<std::unique_ptr<const std::string>> kept;
};

// The content a missing or empty history file gets: one record dated today.
std::string initialHistory(const std::string& today);

// The history to load: TALLYGEN.DAT as found (nothing when it is missing),
// or the initial content when it is missing or empty. The initial content
// reaches the disk with the new history, or on its own when the run stops
// before that.
struct PreparedHistory {
  std::string bytes;
  bool initial = false;
};
PreparedHistory historyToLoad(std::string found, const std::string& today);

// Line 1 a number field (the count), then the date field, then three fields
// per record; more than 300 records is refused. The records' texts are views
// into `bytes`.
History parseHistory(std::string_view bytes, const std::string& file);

// On a new date the last run's net worths become yesterday's. Returns whether
// it shifted (and the console line is due).
bool shiftHistory(History& history, const std::string& today);

// Line 1 the player count, line 2 today, then every ranked row:
// «Alpha, 1500 , 1620 ».
std::string formatHistory(float playerCount, const std::string& today,
                          const std::vector<ScoreRow>& rows);

// What TALLYGEN.DAT is left holding when a later step stops the run: before
// the new history is made, the initial one when there was none (no sync: a
// crash that loses it leaves a missing file, which the next run fills the
// same way); once it is made, the new one, durably.
class HistoryOnFailure {
 public:
  explicit HistoryOnFailure(const PreparedHistory& prepared)
      : bytes_(prepared.bytes), write_(prepared.initial) {}
  void becomes(std::string bytes) {
    bytes_ = std::move(bytes);
    write_ = true;
    durability_ = Durability::Synced;
  }
  void none() { write_ = false; }
  // Whether TALLYGEN.DAT was written.
  bool store() const;

 private:
  std::string bytes_;
  bool write_;
  Durability durability_ = Durability::Relaxed;
};

// A failure's detail once TALLYGEN.DAT was written after it: where it said
// that nothing was changed (the pages put back), it says what holds now.
std::string historyWasWritten(const std::string& detail);

// TALLYGEN.DAT as it is, empty when it is missing (and only then).
std::string historyOnDisk();

}  // namespace qx
