#include "data/file_names.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "data/run_error.h"

namespace qx {

namespace {

// More links than this in one chain is taken as a loop, as the system does.
constexpr int kMostLinks = 40;

std::string matchPart(const std::string& folder, const std::string& part,
                      const std::string& whole) {
  if (part == "." || part == "..") return part;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return part;
  std::vector<std::string> matches;
  const std::string wanted = lowerAscii(part);
  while (dirent* entry = ::readdir(dir)) {
    if (lowerAscii(entry->d_name) == wanted) matches.emplace_back(entry->d_name);
  }
  ::closedir(dir);
  if (matches.size() == 1) return matches.front();
  if (matches.size() > 1) {
    std::string names;
    for (const auto& m : matches) names += (names.empty() ? "" : ", ") + m;
    throw RunError("Ambiguous file name", whole, kExitDataError, "matches " + names);
  }
  return part;
}

}  // namespace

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
  if (a.exists && b.exists) return a.device == b.device && a.inode == b.inode;
  return a.folderExists && b.folderExists && a.folderDevice == b.folderDevice &&
         a.folderInode == b.folderInode && a.lowerName == b.lowerName;
}

bool sameFile(const std::string& a, const std::string& b) {
  return sameFile(fileKey(a), fileKey(b));
}

}  // namespace qx
