#pragma once
// What an update stopped part way may become, judged from what its files
// hold: a pure function, so the judgement is asked without acting on it.

#include <string>
#include <vector>

namespace qx {

// What a file of the update holds, judged by its bytes against the record.
enum class NightHeld {
  Both,           // what it held and its new bytes are the same: either night
  Before,         // the night before
  New,            // the new night
  PlayedBefore,   // neither, not renamed (its temporary file is there): played on
  PlayedNew,      // neither, renamed (its temporary file went, its kept version stays)
  PlayedUnknown,  // neither, and nothing tells which night it was played on
};

// One file the record names, as recovery finds it.
struct FileFound {
  std::string given;          // the name the run replaced
  std::string temp;           // its new version, until renamed
  std::string kept;           // the version replaced, under a second name; empty: none
  bool madeByUpdate = false;  // it was not there before the update
  bool ours = true;           // its names are of its own file, beside it
  NightHeld holds = NightHeld::PlayedUnknown;
  bool newWaits = false;     // its temporary file holds the new bytes
  bool keptWhole = false;    // its kept version holds the bytes replaced
  bool tempThere = false;    // its temporary file is there, whole or not
  bool keptAsNight = false;  // its kept version is one of a kept night's files
};

struct FolderFound {
  enum Record {
    Ours,        // every file named is judged
    Unreadable,  // the files read before the fault carry names only
    Foreign,     // names files it does not own: names only
  } record = Ours;
  std::vector<FileFound> files;  // in the record's order
};

// What is done to one file's place.
enum class FileStep {
  Leave,        // it keeps what it holds
  InstallNew,   // its temporary file is renamed into its place
  PutBackKept,  // its kept version is renamed back into its place
  RemoveMade,   // the update made it: it goes again
};

struct PlannedFile {
  std::string given;
  NightHeld holds = NightHeld::PlayedUnknown;
  FileStep step = FileStep::Leave;
  bool removeTemp = false;  // its temporary file goes once the record is spent
  bool removeKept = false;  // and its kept version
};

struct RecoveryPlan {
  enum Action {
    Finish,        // every file ends at the new night
    RollBack,      // the renamed files are put back: every file ends at the night before
    Discard,       // no file changes; the record and its leftovers go
    KeepForSysop,  // nothing is touched: the run stops
  } action = Discard;
  // Why it is not finished; kept for the sysop, which file holds which night
  // and where the other versions are.
  std::string reason;
  // A record not ours goes after its own leftovers, and no folder it names is
  // synced.
  bool recordIsOurs = true;
  std::vector<PlannedFile> files;  // in the record's order
};

// The one plan for `found`:
// - finish, when no file was played on the night before and every file that
//   holds the night before has its new version waiting; a night the update
//   kept stays when all its files are whole, else it goes;
// - roll back, when no file was played on the new night and every file that
//   holds the new night has its kept version (discard, when none does);
// - otherwise keep it all for the sysop.
// A file played on whose other versions are both gone fits either night, so
// only a set whose other files are all of one night. A record not ours is
// discarded, with only the leftovers that are truly of the files it names.
RecoveryPlan planRecovery(const FolderFound& found);

}  // namespace qx
