#pragma once
// Several files that must land together (MIDNIGHT's day, stock and player
// files): the complete new files are made ready, each replaced file is kept
// under a second name, a commit record says which temporary file becomes
// which file and what each held, and only then are they renamed. A run that
// is stopped part way is finished by the next run of either program when
// every file still holds what the record says, or undone from the kept
// versions when play since makes finishing it lose a trade: the game files
// are always all of one night.

#include <string>
#include <vector>

#include "data/file_replace.h"
#include "data/game_files.h"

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
// messages.
void replaceFilesCommitted(const std::vector<FileContent>& files, const std::string& recordPath,
                           FileOps& ops = fileOps(), const std::string& program = "MIDNIGHT");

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

// Carries out what a record left by a stopped run allows, judged by content
// alone (a reboot, a copy or a chmod changes every identity). Each file holds
// the night before, the new night, both (its new bytes are its old ones, as a
// night without trades leaves the player file), or neither (played on since):
// - finished, when no file was played on the night before and every file
//   that holds the night before has its new version waiting: those are
//   renamed;
// - undone, when no file was played on the new night and every file that
//   holds the new night has its kept version: those get it back, and when
//   every file held the night before already the record is only discarded;
// - otherwise (play on both nights, or versions gone that the one choice
//   left needs) nothing is changed and the run stops with a failure naming
//   which file holds which night and where the kept versions are.
// A file played on whose temporary file and kept version are both gone
// (deleted by hand, or lost in a power cut) fits either night, so only a set
// whose other files are all of one night.
// A record that is not the programs' own (unreadable, naming other files) is
// removed, with only its own temporary files. A link in the record's place is
// refused, never followed; a failure to read anything but absence stops the
// run and leaves it all for a later one.
Recovery recoverInterruptedCommit(const std::string& recordPath, FileOps& ops = fileOps());

}  // namespace qx
