#include "midnight/night_restore.h"

#include "files/commit_record.h"
#include "files/file_errors.h"
#include "files/file_names.h"
#include "files/file_read.h"
#include "files/kept_nights.h"
#include "game/game_files.h"
#include "game/run_error.h"
#include "midnight/market_state.h"

namespace qx {

namespace {

std::string listed(const std::vector<KeptNight>& nights) {
  std::string names;
  for (const auto& n : nights) {
    if (n.whole) names += (names.empty() ? "" : ", ") + n.name;
  }
  return names.empty() ? "none" : names;
}

const KeptNight& nightAsked(const std::vector<KeptNight>& nights, const std::string& asked) {
  if (const KeptNight* night = findKeptNight(nights, asked)) return *night;
  throw RunError::fileNotFound(joinPath(kKeptNightsFolder, asked), kExitNoInput,
                               "no whole night of it is kept; the kept nights are " +
                                   listed(nights) + "; nothing was changed");
}

// A kept file as it is, never through a link, and only when it reads as the
// game file it stands for: a damaged night is refused, not put back.
std::string keptFile(const std::string& path, std::size_t which) {
  // Said as what it is: opened without following, a link fails as no path.
  if (fileOps().statusOf(path, platform::Links::Keep).kind == platform::FileKind::Link) {
    throw RunError::accessError(path, kExitNoInput,
                                "a link; a kept night is never read through one");
  }
  platform::ReadResult r = fileOps().readWholeFile(path, kMostInputBytes, platform::Links::Keep);
  if (r.outcome == platform::ReadResult::Failed) failRead(r.error, path);
  if (r.outcome != platform::ReadResult::Read) {
    throw RunError::accessError(path, kExitNoInput,
                                "not a regular file; a kept night is never read through one");
  }
  try {
    if (which == 0) parseDayFile(r.bytes, path);
    if (which == 1) parseStocks(r.bytes, path);
    if (which == 2) parsePlayers(r.bytes, path, kMaintenanceCapacity);
  } catch (const RunError& e) {
    throw RunError(e.failure(), e.file(), e.exitStatus(),
                   (e.detail().empty() ? "" : e.detail() + "; ") +
                       "a kept night that does not read whole is not put back; nothing was "
                       "changed");
  }
  return r.bytes;
}

}  // namespace

std::vector<std::string> readKeptNight(const KeptNight& night) {
  std::vector<std::string> bytes;
  for (std::size_t i = 0; i < std::size(kKeptNightFiles); ++i) {
    bytes.push_back(keptFile(night.files[i], i));
  }
  return bytes;
}

std::string restoreKeptNight(const std::string& asked, RunEnv& env) {
  if (!isKeptNightName(asked)) {
    throw RunError::badFileName(asked, kExitUsage,
                                "--restore takes the date of a kept night as MM-DD-YYYY, or its "
                                "name in " +
                                    std::string(kKeptNightsFolder) +
                                    " such as 20261222-2; nothing was changed");
  }
  const GameFolderSession session =
      enterGameFolder({kStockFile, kDayFile, kPlayerFile, kNewsFile}, {}, {kKeptNightsFolder},
                      env.notice, env.lockWaitMillis);
  const std::vector<KeptNight> nights = listKeptNights();
  const KeptNight& night = nightAsked(nights, asked);
  const std::vector<std::string> bytes = readKeptNight(night);
  // The files as they are now, so that a save of the game's meanwhile stops it.
  std::vector<FileRead> now;
  // A file the sysop lost is put back too: it is made where it is missing.
  for (const char* file : kKeptNightFiles) now.push_back(readTrackedIfPresent(file));
  std::vector<FileContent> files;
  for (std::size_t i = 0; i < now.size(); ++i) {
    files.push_back({kKeptNightFiles[i], bytes[i], &now[i]});
  }
  const NightToKeep undo = nextNightToKeep(env.clock.dateText());
  replaceFilesCommitted(files, kCommitRecord, "MIDNIGHT", &undo);

  const std::string dated = parseDayFile(bytes[0], kDayFile).lastUpdateDate();
  std::string missing;
  std::size_t absent = 0;
  for (const FileRead& f : now) {
    if (f.present) continue;
    missing += (missing.empty() ? "" : ", ") + f.given;
    ++absent;
  }
  const std::string keptLine =
      absent == now.size() ? "MIDNIGHT: " + missing + " were missing and are made again.\n"
      : missing.empty()
          ? "MIDNIGHT: the files it replaced are kept as " +
                joinPath(kKeptNightsFolder, undo.name) + "; MIDNIGHT --restore " + undo.name +
                " puts them back.\n"
          : "MIDNIGHT: " + missing + (missing.find(',') == std::string::npos ? " was" : " were") +
                " missing and " + (missing.find(',') == std::string::npos ? "is" : "are") +
                " made again; the files it replaced are in " +
                joinPath(kKeptNightsFolder, undo.name) + ", not a whole night to put back.\n";
  return "MIDNIGHT: put back the night kept as " + joinPath(kKeptNightsFolder, night.name) +
         ", the files as they were before the night of " + night.date + ": " + kDayFile + ", " +
         kStockFile + ", " + kPlayerFile + ".\n" + keptLine + "MIDNIGHT: " + kDayFile +
         " is dated " + dated +
         " again, so the next MIDNIGHT on a later date moves the market on from there.\n";
}

}  // namespace qx
