#pragma once
// Several files that must land together (MIDNIGHT's day, stock and player
// files): the complete new files are made ready, each replaced file is kept
// under a second name, a commit record says which temporary file becomes
// which file and what each held, and only then are they renamed. A run that
// is stopped part way is finished by the next run of either program when
// every file still holds what the record says, or undone from the kept
// versions when play since makes finishing it lose a trade: the game files
// are always all of one night.

#include <optional>
#include <string>
#include <vector>

#include "files/file_replace.h"
#include "files/kept_nights.h"
#include "files/recovery_plan.h"
#include "game/game_files.h"
#include "game/run_error.h"

namespace qx {

inline constexpr const char* kCommitRecord = "midnight.commit";

// The files of the game folder that belong to the game or to MIDNIGHT's
// update: no page of TALLYGEN may ever replace one.
inline constexpr const char* kGameFiles[] = {kStockFile, kPlayerFile, kDayFile, kNewsFile,
                                             kCommitRecord};

// A record is a few hundred bytes; anything far larger is no record of ours
// and is judged without reading what it names.
inline constexpr std::size_t kMostRecordBytes = 64u << 10;
inline constexpr std::size_t kMostRecordEntries = 8;

// Replaces every file of `files` (bare names of the current folder, or links
// there) all together. A failure before the first rename changes nothing; a
// file the run read that changed meanwhile stops it there (exit 75). A rename
// that fails puts back those already made. `program` names the run in
// messages. With `night`, the replaced versions are kept there as one night
// instead of being removed: made with the update, synced before its record,
// so the night is kept exactly when the update stands.
void replaceFilesCommitted(const std::vector<FileContent>& files, const std::string& recordPath,
                           const std::string& program = "MIDNIGHT",
                           const NightToKeep* night = nullptr);

struct Recovery {
  enum Outcome {
    None,        // no record
    Finished,    // every file holds the new night
    RolledBack,  // the renamed files put back: every file holds the night before
    Discarded,   // nothing had been renamed, or the record was not ours: no file changed
  } outcome = None;
  std::string reason;                // why it was not finished
  std::vector<std::string> putBack;  // files given their kept versions again
};

// Carries out the plan (data/recovery_plan.h) for a record left by a stopped
// run, each file judged by content alone (a reboot, a copy or a chmod changes
// every identity). Kept for the sysop, nothing is changed and the run stops
// with a failure naming which file holds which night and where the kept
// versions are. A record that is not the programs' own (unreadable, naming
// other files) is removed, with only its own temporary files. A link in the
// record's place is refused, never followed; a failure to read anything but
// absence stops the run and leaves it all for a later one.
Recovery recoverInterruptedCommit(const std::string& recordPath);

// The failure that stops a run at a record kept for the sysop: which file
// holds which night, and where the other versions are.
RunError keptForSysop(const RecoveryPlan& plan, const std::string& record);

// What recoverInterruptedCommit would do, judged the same way and carried out
// not at all: nothing when there is no record. It fails as recovery does for
// a link in the record's place or a file that cannot be looked at.
std::optional<RecoveryPlan> planInterruptedCommit(const std::string& recordPath);

}  // namespace qx
