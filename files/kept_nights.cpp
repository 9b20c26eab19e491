#include "files/kept_nights.h"

#include <algorithm>
#include <chrono>
#include <map>

#include "files/file_errors.h"
#include "files/file_names.h"
#include "files/file_replace.h"
#include "game/run_error.h"

namespace qx {

namespace {

bool digits(const std::string& text, std::size_t from, std::size_t count) {
  if (text.size() < from + count) return false;
  return std::all_of(text.begin() + static_cast<long>(from),
                     text.begin() + static_cast<long>(from + count),
                     [](char c) { return c >= '0' && c <= '9'; });
}

// "20261222" for a date of the calendar, else empty.
std::string dayKey(int year, unsigned month, unsigned day) {
  using namespace std::chrono;
  if (year < 0 || year > 9999 ||
      !year_month_day{std::chrono::year(year), std::chrono::month(month), std::chrono::day(day)}
           .ok()) {
    return {};
  }
  char text[32];
  std::snprintf(text, sizeof text, "%04d%02u%02u", year, month % 100, day % 100);
  return text;
}

// YYYYMMDD of a date as MM-DD-YYYY or YYYYMMDD; empty for anything else.
std::string keyOfDate(const std::string& date) {
  if (date.size() == 10 && date[2] == '-' && date[5] == '-' && digits(date, 0, 2) &&
      digits(date, 3, 2) && digits(date, 6, 4)) {
    return dayKey(std::stoi(date.substr(6, 4)), static_cast<unsigned>(std::stoi(date.substr(0, 2))),
                  static_cast<unsigned>(std::stoi(date.substr(3, 2))));
  }
  if (date.size() == 8 && digits(date, 0, 8)) {
    return dayKey(std::stoi(date.substr(0, 4)), static_cast<unsigned>(std::stoi(date.substr(4, 2))),
                  static_cast<unsigned>(std::stoi(date.substr(6, 2))));
  }
  return {};
}

struct NightName {
  std::string key;  // YYYYMMDD
  int sequence = 0;
};

// "20261222" -> {20261222, 1}; "20261222-2" -> {20261222, 2}; else sequence 0.
NightName parseNightName(const std::string& name) {
  NightName n;
  if (name.size() < 8 || !digits(name, 0, 8)) return n;
  const std::string key = keyOfDate(name.substr(0, 8));
  if (key.empty()) return n;
  if (name.size() == 8) return {key, 1};
  const std::string tail = name.substr(9);
  if (name[8] != '-' || tail.empty() || tail.size() > 3 || tail[0] == '0' ||
      !digits(tail, 0, tail.size())) {
    return n;
  }
  const int sequence = std::stoi(tail);
  return sequence >= 2 ? NightName{key, sequence} : n;
}

std::string nameOf(const NightName& n) {
  return n.sequence == 1 ? n.key : n.key + "-" + std::to_string(n.sequence);
}

std::string dateTextOf(const std::string& key) {
  return key.substr(4, 2) + "-" + key.substr(6, 2) + "-" + key.substr(0, 4);
}

// Which of the three files `entry` ("20261222.stock.dat") keeps, with its
// night; -1 for a name that is no kept night's.
int fileOfEntry(const std::string& entry, NightName& night) {
  const std::size_t dot = entry.find('.');
  if (dot == std::string::npos) return -1;
  night = parseNightName(entry.substr(0, dot));
  if (night.sequence == 0) return -1;
  const std::string file = lowerAscii(entry.substr(dot + 1));
  for (std::size_t i = 0; i < std::size(kKeptNightFiles); ++i) {
    if (file == kKeptNightFiles[i]) return static_cast<int>(i);
  }
  return -1;
}

// MIDNIGHT.BAK in `folder`, its letter case as found; empty when absent. A
// link or a file there is refused: nothing of a night is ever written or
// read through one.
std::string keptNightsFolderIn(const std::string& folder, FileOps& ops) {
  const std::string path = resolvePath(joinPath(folder, kKeptNightsFolder));
  platform::Error error;
  const platform::FileStatus st = ops.statusOf(path, platform::Links::Keep, &error);
  if (!st.exists) {
    if (error.kind == platform::ErrorKind::NotFound) return {};
    failRead(error, path);
  }
  if (st.kind != platform::FileKind::Folder) {
    throw RunError::accessError(path, kExitCantCreate,
                                fileKindName(st.kind) +
                                    " where the folder of the kept nights belongs; it is never "
                                    "followed: remove it, then run again");
  }
  return path;
}

// Every set in the kept nights' folder, whole or not, oldest first.
std::vector<KeptNight> setsIn(const std::string& keptFolder, FileOps& ops) {
  std::map<std::pair<std::string, int>, KeptNight> sets;
  const auto names = ops.listFolder(keptFolder);
  if (!names) failRead(platform::errorOf(platform::ErrorKind::AccessDenied), keptFolder);
  for (const auto& entry : *names) {
    NightName n;
    const int file = fileOfEntry(entry, n);
    if (file < 0) continue;
    KeptNight& night = sets[{n.key, n.sequence}];
    if (night.files.empty()) {
      night = {nameOf(n),  dateTextOf(n.key),
               n.sequence, false,
               false,      std::vector<std::string>(std::size(kKeptNightFiles))};
    }
    night.files[static_cast<std::size_t>(file)] = joinPath(keptFolder, entry);
  }
  // A set that is the game's files themselves, under a second name, was made
  // by an update stopped before it replaced them: it holds no night yet, and
  // it changes as the game writes them.
  const std::string gameFolder = splitPath(keptFolder).folder;
  std::vector<KeptNight> found;
  for (auto& [key, night] : sets) {
    night.whole = std::none_of(night.files.begin(), night.files.end(),
                               [](const std::string& f) { return f.empty(); });
    for (std::size_t i = 0; night.whole && i < night.files.size(); ++i) {
      night.gameFiles = sameFile(night.files[i], joinPath(gameFolder, kKeptNightFiles[i]));
      night.whole = !night.gameFiles;
    }
    found.push_back(std::move(night));
  }
  return found;
}

void removeSet(const KeptNight& night, FileOps& ops) {
  for (const auto& f : night.files) {
    if (!f.empty()) ops.removeFile(f);
  }
}

}  // namespace

std::vector<KeptNight> listKeptNights(const std::string& folder) {
  FileOps& ops = fileOps();
  const std::string keptFolder = keptNightsFolderIn(folder, ops);
  if (keptFolder.empty()) return {};
  return setsIn(keptFolder, ops);
}

bool isKeptNightName(const std::string& asked) {
  return !keyOfDate(asked).empty() || parseNightName(asked).sequence != 0;
}

const KeptNight* findKeptNight(const std::vector<KeptNight>& nights, const std::string& asked) {
  const KeptNight* found = nullptr;
  const NightName named = parseNightName(asked);
  const std::string key = named.sequence != 0 ? named.key : keyOfDate(asked);
  if (key.empty()) return nullptr;
  // A set's name is that set alone: 20261222 stays within reach once
  // 20261222-2 is kept, as the check and a restore name it.
  const bool exact = named.sequence != 0;
  for (const auto& n : nights) {
    if (!n.whole || (exact ? n.name != asked : n.name.compare(0, 8, key) != 0)) continue;
    found = &n;  // of a date, the last
  }
  return found;
}

NightToKeep nextNightToKeep(const std::string& date) {
  FileOps& ops = fileOps();
  const std::string key = keyOfDate(date);
  if (key.empty()) throw ProgramFault("a night is kept under a date: " + date);
  std::string keptFolder = keptNightsFolderIn(".", ops);
  int sequence = 1;
  if (!keptFolder.empty()) {
    for (const auto& n : setsIn(keptFolder, ops)) {
      // Left by a stopped update: this commit makes it anew.
      if (n.gameFiles) {
        removeSet(n, ops);
        continue;
      }
      if (n.name.compare(0, 8, key) == 0) sequence = std::max(sequence, n.sequence + 1);
    }
  } else {
    keptFolder = resolvePath(kKeptNightsFolder);
  }
  if (sequence > kMostKeptNights) {
    throw RunError::accessError(keptFolder, kExitCantCreate,
                                "it holds " + std::to_string(kMostKeptNights) +
                                    " nights of the date " + date +
                                    ", no room for another: remove some of them");
  }
  return {keptFolder, nameOf({key, sequence})};
}

std::string keptNightPath(const NightToKeep& night, const std::string& given) {
  return joinPath(night.folder, night.name + "." + lowerAscii(splitPath(given).name));
}

bool isKeptNightPathOf(const std::string& path, const std::string& given) {
  const PathParts kept = splitPath(path);
  const PathParts file = splitPath(given);
  if (lowerAscii(kept.folder) != lowerAscii(joinPath(file.folder, kKeptNightsFolder))) {
    return false;
  }
  NightName n;
  const int which = fileOfEntry(kept.name, n);
  return which >= 0 && kKeptNightFiles[which] == lowerAscii(file.name);
}

void makeKeptNightsFolder(const NightToKeep& night) {
  FileOps& ops = fileOps();
  if (!keptNightsFolderIn(".", ops).empty()) return;
  if (platform::Error e = ops.makeFolder(night.folder)) failWrite(e, night.folder);
  // The record names files in it: the folder must outlast a power cut first.
  platform::FileHandle handle = platform::kNoFile;
  platform::Error error = ops.openFolder(".", handle);
  if (!error) {
    error = ops.syncFile(handle);
    ops.closeFile(handle);
  }
  if (error) failDurable(error, ".", "sync of the folder", "nothing was changed");
}

void syncKeptNightsFolder(const NightToKeep& night) {
  FileOps& ops = fileOps();
  platform::FileHandle handle = platform::kNoFile;
  if (platform::Error e = ops.openFolder(night.folder, handle)) {
    failDurable(e, night.folder, "opening the folder to sync it", "nothing was changed");
  }
  const platform::Error error = ops.syncFile(handle);
  ops.closeFile(handle);
  if (error) failDurable(error, night.folder, "sync of the folder", "nothing was changed");
}

void removeOldNights(int keep) {
  FileOps& ops = fileOps();
  const std::string keptFolder = keptNightsFolderIn(".", ops);
  if (keptFolder.empty()) return;
  std::vector<KeptNight> sets = setsIn(keptFolder, ops);
  // A copy a killed run left under its temporary name is no night's.
  for (const auto& entry : ops.listFolder(keptFolder).value_or(std::vector<std::string>{})) {
    if (isReplacementName(entry)) ops.removeFile(joinPath(keptFolder, entry));
  }
  int wholeSeen = 0;
  for (auto it = sets.rbegin(); it != sets.rend(); ++it) {
    if (it->whole && ++wholeSeen <= keep) continue;
    removeSet(*it, ops);
  }
}

}  // namespace qx
