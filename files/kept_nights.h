#pragma once
// The last nights kept: each MIDNIGHT update keeps the game files it replaces,
// as they were before the night, in the folder MIDNIGHT.BAK beside them, so a
// night the game, a trick or a hand edit ruined can be put back. One night is
// three files named for the date of the night they precede:
//   MIDNIGHT.BAK/20261222.dayfile.dat, .../20261222.stock.dat,
//   .../20261222.qrvuser.dat
// and a second set for the same date (a restore, a night run again after
// one) is 20261222-2, then 20261222-3. A set is a kept night only when all
// three files are there: the commit that makes it syncs the folder before its
// record, so a stopped run leaves a whole set or one that is not listed.

#include <string>
#include <vector>

#include "files/file_ops.h"
#include "game/game_files.h"

namespace qx {

// An 8.3 name without the game's .DAT, so no listing, glob or name match of
// the game or TALLYGEN takes it for a game file; no dot in front, so the
// cleanup of left-over temporary files never looks at it.
inline constexpr const char* kKeptNightsFolder = "MIDNIGHT.BAK";
inline constexpr const char* kKeptNightFiles[] = {kDayFile, kStockFile, kPlayerFile};
inline constexpr int kDefaultKeptNights = 7;
inline constexpr int kMostKeptNights = 999;

struct KeptNight {
  std::string name;                // "20261222" or "20261222-2"
  std::string date;                // the night it precedes, as date text: "12-22-2026"
  int sequence = 1;                // 2 for "-2"
  bool whole = false;              // all three files there, none the game's own
  bool gameFiles = false;          // all there, but second names of the game's files
  std::vector<std::string> files;  // the paths there, in kKeptNightFiles order
};

// The kept nights of the game folder `folder`, oldest first (by date, then
// sequence), those not whole among them. Writes and takes nothing; no folder
// is none kept. A link or anything but a folder in MIDNIGHT.BAK's place is
// "Path/File access error" naming it, as a run would refuse it.
std::vector<KeptNight> listKeptNights(const std::string& folder = ".");

// The night `asked` names: a date as MM-DD-YYYY (the last whole night of
// that date), or a set's name as listed ("20261222", "20261222-2"), that set
// alone. Null when none.
//   "12-22-2026" -> "20261222-2" when both are kept; "20261222" -> "20261222"
const KeptNight* findKeptNight(const std::vector<KeptNight>& nights, const std::string& asked);

// Whether `asked` has the form of a date or a night's name, kept or not.
bool isKeptNightName(const std::string& asked);

// Where a commit keeps the files it replaces as one night.
struct NightToKeep {
  std::string folder;  // the kept nights' folder, as found: "MIDNIGHT.BAK"
  std::string name;    // "20261222"
};

// The night a commit on `date` (MM-DD-YYYY) keeps in the current folder:
// that date, after any set of it already there, whole or not. A set that is
// the game's files themselves (an update stopped before its record) is
// removed first: the commit keeps those files anew.
NightToKeep nextNightToKeep(const std::string& date);

// The kept version of `given` (a game file's bare name) in `night`.
std::string keptNightPath(const NightToKeep& night, const std::string& given);

// Whether `path` is where a night keeps `given`: what a commit record may
// name as the kept version, beside the versions of earlier releases.
bool isKeptNightPathOf(const std::string& path, const std::string& given);

// Makes MIDNIGHT.BAK where it is missing, the game folder synced so that it
// stays with what it will hold; refuses a link or a file in its place.
void makeKeptNightsFolder(const NightToKeep& night);

// Makes the night's files durable (exit 74 when the sync fails; nothing was
// changed yet).
void syncKeptNightsFolder(const NightToKeep& night);

// Removes every set but the newest `keep` whole nights, unsynced: a removal
// a crash undoes is made again by the next night. A file that cannot be
// removed stays for the next night; the night is done either way.
void removeOldNights(int keep);

}  // namespace qx
