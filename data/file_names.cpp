#include "data/file_names.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <optional>
#include <vector>

#include "data/run_error.h"

namespace qx {

struct FolderCache::State {
  // Keyed by the folder as spelled by the caller. An entry without a value is a folder that could
  // not be listed, which is remembered too.
  std::map<std::string, std::optional<std::vector<std::string>>> listings;
  std::map<std::string, std::size_t> longest;
};

namespace {

// Points into the State owned by a living FolderCache and owns nothing; null means that nothing is
// kept and each question goes to the disk.
FolderCache::State* gCache = nullptr;

std::optional<std::vector<std::string>> listFolder(const std::string& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return std::nullopt;
  std::vector<std::string> names;
  while (dirent* entry = ::readdir(dir)) names.emplace_back(entry->d_name);
  ::closedir(dir);
  return names;
}

// More links than this in one chain is taken as a loop, as the system does.
constexpr int kMostLinks = 40;

std::string matchPart(const std::string& folder, const std::string& part,
                      const std::string& whole) {
  // These two are steps in the path, not names to look up, so they pass through without a listing.
  if (part == "." || part == "..") return part;
  std::vector<std::string> matches;
  const std::string wanted = lowerAscii(part);
  for (const auto& name : folderNames(folder)) {
    // lowerAscii keeps the length, so names of another size are ruled out before they are copied
    // and lowered.
    if (name.size() == wanted.size() && lowerAscii(name) == wanted) matches.push_back(name);
  }
  if (matches.size() == 1) return matches.front();
  // An exact spelling does not win: with "Data.txt" and "DATA.TXT" in the folder, either spelling
  // ends here.
  if (matches.size() > 1) {
    std::string names;
    for (const auto& m : matches) names += (names.empty() ? "" : ", ") + m;
    throw RunError("Ambiguous file name", whole, kExitDataError, "matches " + names);
  }
  return part;
}

}  // namespace

FolderCache::FolderCache() : state_(std::make_unique<State>()) {
  gCache = state_.get();
}
// The State keeps its address on the heap when the owner moves, so gCache stays valid without a
// change.
FolderCache::FolderCache(FolderCache&& other) noexcept : state_(std::move(other.state_)) {}
FolderCache::~FolderCache() {
  // A moved-from cache has no State and must not clear the pointer its successor still uses; nor
  // may a cache that a newer one has replaced.
  if (state_ && gCache == state_.get()) gCache = nullptr;
}

std::vector<std::string> folderNames(const std::string& folder) {
  if (!gCache) return listFolder(folder).value_or(std::vector<std::string>{});
  auto [it, added] = gCache->listings.try_emplace(folder);
  if (added) it->second = listFolder(folder);
  return it->second.value_or(std::vector<std::string>{});
}

std::size_t longestName(const std::string& folder) {
  if (gCache) {
    auto it = gCache->longest.find(folder);
    if (it != gCache->longest.end()) return it->second;
  }
  long most = ::pathconf(folder.c_str(), _PC_NAME_MAX);
  std::size_t value = most > 0 ? static_cast<std::size_t>(most) : 255;
  if (gCache) gCache->longest[folder] = value;
  return value;
}

void noteNameAdded(const std::string& path) {
  if (!gCache) return;
  const PathParts parts = splitPath(path);
  auto it = gCache->listings.find(parts.folder);
  // A folder not listed yet needs no note: its first listing will read the name from the disk.
  if (it == gCache->listings.end() || !it->second) return;
  auto& names = *it->second;
  // A rename over an existing file reports a name already listed. A second copy of it would give
  // matchPart two matches and make the file ambiguous with itself.
  if (std::find(names.begin(), names.end(), parts.name) == names.end()) names.push_back(parts.name);
}

void noteNameRemoved(const std::string& path) {
  if (!gCache) return;
  const PathParts parts = splitPath(path);
  auto it = gCache->listings.find(parts.folder);
  if (it != gCache->listings.end() && it->second) std::erase(*it->second, parts.name);
}

// Only A to Z change; other bytes, accented letters among them, are compared as they are.
std::string lowerAscii(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

PathParts splitPath(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return {".", path};
  if (slash == 0) return {"/", path.substr(1)};
  return {path.substr(0, slash), path.substr(slash + 1)};
}

std::string joinPath(const std::string& folder, const std::string& name) {
  if (folder == ".") return name;
  if (!folder.empty() && folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

std::string resolvePath(const std::string& path) {
  if (path.empty()) return path;
  std::string current = path[0] == '/' ? "/" : "";
  std::size_t start = path[0] == '/' ? 1 : 0;
  for (;;) {
    std::size_t slash = path.find('/', start);
    std::string part = path.substr(start, slash == std::string::npos ? slash : slash - start);
    std::string matched =
        part.empty() ? part : matchPart(current.empty() ? "." : current, part, path);
    if (!current.empty() && current.back() != '/' && !matched.empty()) current += '/';
    current += matched;
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return current;
}

std::string followLinks(const std::string& path, const std::string& shown) {
  std::string current = path;
  for (int hop = 0; hop <= kMostLinks; ++hop) {
    struct stat st;
    if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
    std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
    ssize_t n = ::readlink(current.c_str(), target.data(), target.size());
    if (n < 0) return current;
    target.resize(static_cast<std::size_t>(n));
    current = target[0] == '/' ? target : joinPath(splitPath(current).folder, target);
  }
  throw RunError("Path not found", shown, kExitCantCreate, "too many levels of links");
}

FileKey fileKey(const std::string& path) {
  FileKey key;
  const std::string resolved = resolvePath(path);
  struct stat st;
  if (::stat(resolved.c_str(), &st) == 0) {
    key.exists = true;
    key.device = st.st_dev;
    key.inode = st.st_ino;
    // A name that reaches an existing file is that file; no name that
    // reaches none can be it, or it would have matched.
    return key;
  }
  PathParts parts = splitPath(followLinks(resolved, path));
  if (::stat(parts.folder.c_str(), &st) == 0) {
    key.folderExists = true;
    key.folderDevice = st.st_dev;
    key.folderInode = st.st_ino;
  }
  key.lowerName = lowerAscii(parts.name);
  return key;
}

bool sameFile(const FileKey& a, const FileKey& b) {
  // One existing and one missing file are never the same. Two missing ones need an existing folder
  // in common, so names in missing folders do not match, even when spelled alike.
  if (a.exists || b.exists)
    return a.exists && b.exists && a.device == b.device && a.inode == b.inode;
  return a.folderExists && b.folderExists && a.folderDevice == b.folderDevice &&
         a.folderInode == b.folderInode && a.lowerName == b.lowerName;
}

bool sameFile(const std::string& a, const std::string& b) {
  return sameFile(fileKey(a), fileKey(b));
}

}  // namespace qx
