#include "tallygen/bulletin_paths.h"

#include "files/commit_record.h"
#include "files/file_names.h"
#include "files/file_replace.h"
#include "files/folder_lock.h"
#include "files/kept_nights.h"
#include "game/run_error.h"
#include "platform/platform.h"
#include "tallygen/history_file.h"
#include "tallygen/page_set.h"

namespace qx {

namespace {

bool isCharDevice(const std::string& path) {
  const platform::FileStatus st =
      platform::statusOf(followLinks(resolvePath(path), path), platform::Links::Follow);
  return st.exists && st.kind == platform::FileKind::CharDevice;
}

// The names the replacement keeps for its temporary files and kept versions,
// and those the lock makes beside midnight.lock.
bool isProgramsOwnName(const std::string& name) {
  return isReplacementName(name) || name.rfind(std::string(".") + kLockFile + ".", 0) == 0;
}

// A page under a name of the programs' own would be removed by a later run as
// a left-over, so none is taken, by its own name or by the name of the file
// its link reaches.
void refuseReplacementName(const std::string& path) {
  const std::string reached = followLinks(resolvePath(path), path);
  const bool given = isProgramsOwnName(splitPath(path).name);
  if (!given && !isProgramsOwnName(splitPath(reached).name)) return;
  throw RunError::badFileName(
      path, kExitCantCreate,
      std::string(given ? "named" : "it reaches " + reached + ", named") +
          " as MIDNIGHT and TALLYGEN name their own temporary files and kept versions, "
          ".NAME.xxxxxx.~tmp, .NAME.xxxxxx.~old, .NAME.~tmp or .midnight.lock.*: a later run "
          "would remove it");
}

// MIDNIGHT.BAK holds the nights --restore puts back as the game's files: a
// page in it, however named or reached, would spoil one.
void refuseKeptNightsFolder(const std::string& path, const FileKey& keptNights) {
  if (!keptNights.exists) return;
  const std::string reached = followLinks(resolvePath(path), path);
  if (!sameFile(fileKey(splitPath(reached).folder), keptNights)) return;
  throw RunError::accessError(path, kExitCantCreate,
                              std::string("that is in ") + kKeptNightsFolder +
                                  ", where MIDNIGHT keeps the game's last nights; a bulletin "
                                  "never goes there");
}

}  // namespace

void checkPagePaths(const std::vector<std::string>& pagePaths,
                    const std::vector<std::string>& gameFiles) {
  // Game files are matched as files, so no spelling, folder or link gets past.
  std::vector<FileKey> game;
  for (const auto& file : gameFiles) game.push_back(fileKey(file));
  const FileKey keptNights = fileKey(kKeptNightsFolder);
  std::vector<FileKey> pages(pagePaths.size());
  for (std::size_t p = 0; p < pagePaths.size(); ++p) {
    const std::string& path = pagePaths[p];
    if (path.empty()) continue;
    refuseReplacementName(path);
    refuseKeptNightsFolder(path, keptNights);
    pages[p] = fileKey(path);
    for (std::size_t i = 0; i < game.size(); ++i) {
      if (sameFile(pages[p], game[i])) {
        throw RunError::accessError(
            path, kExitCantCreate,
            "that is the game's file " + gameFiles[i] + "; a bulletin never replaces it");
      }
    }
  }
  for (std::size_t p = 0; p < pagePaths.size(); ++p) {
    if (pagePaths[p].empty()) continue;
    for (std::size_t q = 0; q < p; ++q) {
      if (pagePaths[q].empty() || !sameFile(pages[q], pages[p])) continue;
      if (isCharDevice(pagePaths[p])) continue;
      throw RunError("File already open", pagePaths[p], kExitCantCreate);
    }
  }
}

std::vector<std::string> filesNoPageReplaces(const std::string& configName) {
  std::vector<std::string> files(std::begin(kGameFiles), std::end(kGameFiles));
  files.insert(files.end(), {kHistoryFile, kLockFile, configName});
  return files;
}

std::string webPagesLine(const ScoreboardConfig& config) {
  std::string web = config.htmlPagePath;
  if (!config.jsonFilePath.empty()) web += (web.empty() ? "" : " & ") + config.jsonFilePath;
  return "Updating " + web;
}

void checkPathsGiven(const ScoreboardConfig& config, const std::string& configName) {
  const std::pair<const std::string*, const char*> paths[] = {
      {&config.plainBulletinPath, "line 2, the plain bulletin's path"},
      {&config.colourBulletinPath, "line 3, the ANSI bulletin's path"}};
  for (const auto& [path, line] : paths) {
    if (path->empty()) {
      throw RunError::badFileName(configName, kExitCantCreate, std::string(line) + ", is empty");
    }
  }
}

PageWriter::PageWriter(const ScoreboardConfig& config, const std::string& configName,
                       const std::optional<platform::Account>& namedBy) {
  if (!namedBy) return;
  asUser_.emplace(*namedBy);
  for (const PageFormat& format : pageFormats()) {
    const std::string& path = config.*format.path;
    if (!path.empty()) places_.emplace_back(path, placeNamedPage(path, *namedBy, configName));
  }
}

FileContent PageWriter::page(const std::string& path, std::string bytes) {
  for (const auto& [given, place] : places_) {
    if (given != path) continue;
    FileOps* ops = place.asUser ? &*asUser_ : nullptr;
    return {place.path, std::move(bytes), nullptr, ops};
  }
  return {path, std::move(bytes)};
}

}  // namespace qx
