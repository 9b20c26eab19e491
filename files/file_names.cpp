#include "files/file_names.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "files/file_ops.h"
#include "files/folder_listings.h"
#include "game/run_error.h"

namespace qx {

namespace {

// More links than this in one chain is taken as a loop, as the system does.
constexpr int kMostLinks = 40;

// The names in `folder`: the kept listing, else one made into `uncached`.
const std::vector<std::string>& namesIn(const std::string& folder,
                                        std::vector<std::string>& uncached) {
  return keptNames(
      folder, [](const std::string& f) { return fileOps().listFolder(f); }, uncached);
}

bool sameIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

std::string matchPart(const std::string& folder, const std::string& part,
                      const std::string& whole) {
  if (part == "." || part == "..") return part;
  const std::string* match = nullptr;
  std::vector<std::string> matches;
  std::vector<std::string> uncached;
  for (const auto& name : namesIn(folder, uncached)) {
    if (!sameIgnoringCase(name, part)) continue;
    if (!match) {
      match = &name;
      continue;
    }
    if (matches.empty()) matches.push_back(*match);
    matches.push_back(name);
  }
  if (!match) return part;
  if (matches.empty()) return *match;
  std::sort(matches.begin(), matches.end());  // the same message whatever the folder's order
  std::string names;
  for (const auto& m : matches) names += (names.empty() ? "" : ", ") + m;
  throw RunError("Ambiguous file name", whole, kExitDataError, "matches " + names);
}

}  // namespace

std::vector<std::string> folderNames(const std::string& folder) {
  std::vector<std::string> uncached;
  const std::vector<std::string>& names = namesIn(folder, uncached);
  if (&names == &uncached) return uncached;
  return names;
}

std::size_t longestName(const std::string& folder) {
  return keptLongestName(folder, [](const std::string& f) { return fileOps().longestName(f); });
}

std::string lowerAscii(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

std::string randomTag(std::size_t length) {
  // The clock and the process number seed it: the system's entropy source
  // costs more than a run's few names need.
  static std::uint64_t state =
      static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
      (static_cast<std::uint64_t>(platform::processId()) << 32);
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string tag(length, 'a');
  for (char& c : tag) {
    // splitmix64: every step a different, well-mixed word.
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    z ^= z >> 31;
    c = kLetters[z % (sizeof kLetters - 1)];
  }
  return tag;
}

std::string resolvePath(const std::string& path) {
  if (path.empty()) return path;
  const std::size_t root = platform::rootLength(path);
  std::string current = path.substr(0, root);
  std::size_t start = root;
  for (;;) {
    std::size_t slash = start;
    while (slash < path.size() && !platform::isSeparator(path[slash])) ++slash;
    const std::string part = path.substr(start, slash - start);
    const std::string matched =
        part.empty() ? part : matchPart(current.empty() ? "." : current, part, path);
    // Empty parts ("a//b", a trailing separator) are dropped; the others keep
    // the separator written before them.
    if (current.size() > root && !matched.empty()) current += path[start - 1];
    current += matched;
    if (slash == path.size()) break;
    start = slash + 1;
  }
  return current;
}

void refuseCaseTwins(const std::vector<std::string>& paths) {
  std::vector<RunError> clashes;
  for (const auto& path : paths) {
    try {
      resolvePath(path);
    } catch (const RunError& e) {
      if (e.failure() != "Ambiguous file name") throw;
      clashes.push_back(e);
    }
  }
  if (clashes.empty()) return;
  std::string detail = clashes.front().detail();
  for (std::size_t i = 1; i < clashes.size(); ++i) {
    detail += "; " + clashes[i].file() + " " + clashes[i].detail();
  }
  throw RunError(clashes.front().failure(), clashes.front().file(), clashes.front().exitStatus(),
                 detail);
}

std::string followLinks(const std::string& path, const std::string& given) {
  std::string current = path;
  for (int hop = 0; hop <= kMostLinks; ++hop) {
    const std::optional<std::string> target = fileOps().readLink(current);
    if (!target) return current;
    current =
        platform::rootLength(*target) > 0 ? *target : joinPath(splitPath(current).folder, *target);
  }
  throw RunError::pathNotFound(given, kExitCantCreate, "too many levels of links");
}

FileKey fileKey(const std::string& path) {
  FileKey key;
  const std::string resolved = resolvePath(path);
  const platform::FileStatus file = fileOps().statusOf(resolved, platform::Links::Follow);
  if (file.exists) {
    key.exists = true;
    key.device = file.device;
    key.inode = file.inode;
    // A name that reaches an existing file is that file; no name that
    // reaches none can be it, or it would have matched.
    return key;
  }
  PathParts parts = splitPath(followLinks(resolved, path));
  const platform::FileStatus folder = fileOps().statusOf(parts.folder, platform::Links::Follow);
  if (folder.exists) {
    key.folderExists = true;
    key.folderDevice = folder.device;
    key.folderInode = folder.inode;
  }
  key.lowerName = lowerAscii(parts.name);
  return key;
}

bool sameFile(const FileKey& a, const FileKey& b) {
  if (a.exists || b.exists)
    return a.exists && b.exists && a.device == b.device && a.inode == b.inode;
  return a.folderExists && b.folderExists && a.folderDevice == b.folderDevice &&
         a.folderInode == b.folderInode && a.lowerName == b.lowerName;
}

bool sameFile(const std::string& a, const std::string& b) {
  return sameFile(fileKey(a), fileKey(b));
}

}  // namespace qx
