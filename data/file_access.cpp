/*
 * Reads whole files and replaces files by writing a temporary file beside the target and renaming
 * it into place, so a reader sees either the old bytes or the new. Paths first go through
 * resolvePath, which matches names without regard to ASCII case. prepare writes the temporary
 * files, and the rename step follows only when each one is complete. replaceFilesCommitted also
 * writes a record between the two steps, and finishInterruptedReplace later uses it to carry out
 * renames left undone. Failures become RunErrors through failRead and failWrite, which turn errno
 * into the reported message and exit status.
 */
#include "data/file_access.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "data/run_error.h"

namespace qx {

long FileOps::write(int fd, const char* data, std::size_t size) {
  return ::write(fd, data, size);
}
int FileOps::fsync(int fd) {
  return ::fsync(fd);
}
int FileOps::rename(const char* from, const char* to) {
  return ::rename(from, to);
}

FileOps& systemFileOps() {
  static FileOps ops;
  return ops;
}

namespace {

constexpr const char* kTempSuffix = ".~tmp";

// Changes only A to Z, whatever the locale; bytes above 127 stay as they are, so accented letters
// match only when identical.
std::string lowerAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// lstat does not follow links, so a dangling link counts as existing. A failure of lstat for
// another reason counts as absent.
bool exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// The folder part ("." for a bare name) and the last part of a path.
std::pair<std::string, std::string> splitPath(const std::string& path) {
  // "a/b/c" gives {"a/b", "c"} and "/x" gives {"/", "x"}; without the second case the folder of
  // "/x" would be empty.
  std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return {".", path};
  if (slash == 0) return {"/", path.substr(1)};
  return {path.substr(0, slash), path.substr(slash + 1)};
}

// An exact name wins at once, even if others differ from it only in case. Otherwise the folder is
// searched: one match replaces the part, several are an error, and none returns the part as typed
// so that a new file can be created under it.
std::string matchPart(const std::string& folder, const std::string& part,
                      const std::string& whole) {
  if (part == "." || part == ".." || exists(folder + "/" + part)) return part;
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

[[noreturn]] void failRead(int err, const std::string& path) {
  if (err == ENOENT) {
    auto [folder, name] = splitPath(path);
    struct stat st;
    // ENOENT does not tell a missing folder from a missing file, so the folder is looked up
    // separately.
    if (folder != "." && ::stat(folder.c_str(), &st) != 0) {
      throw RunError("Path not found", path, kExitNoInput);
    }
    throw RunError("File not found", path, kExitNoInput);
  }
  if (err == ENOTDIR) throw RunError("Path not found", path, kExitNoInput);
  if (err == EACCES || err == EPERM || err == EISDIR) {
    throw RunError("Path/File access error", path, kExitNoInput);
  }
  throw RunError("Device I/O error", path, kExitIoError, std::strerror(err));
}

[[noreturn]] void failWrite(int err, const std::string& path) {
  switch (err) {
    case ENOENT:
    case ENOTDIR:
      throw RunError("Path not found", path, kExitCantCreate);
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
      throw RunError("Path/File access error", path, kExitCantCreate);
    case ENOSPC:
    case EDQUOT:
      throw RunError("Disk full", path, kExitIoError);
    case ENAMETOOLONG:
      throw RunError("Bad file name or number", path, kExitCantCreate);
    default:
      throw RunError("Device I/O error", path, kExitIoError, std::strerror(err));
  }
}

std::string folderOf(const std::string& path) {
  return splitPath(path).first;
}

// Syncing a file does not by itself make its name durable; a rename or removal reaches the disk
// with the folder that holds the name.
void syncFolder(const std::string& path) {
  auto [folder, name] = splitPath(path);
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// A target that must not be replaced gives the error its plain rewrite would.
void checkTarget(const std::string& shown, const std::string& path) {
  if (shown.empty() || path.empty())
    throw RunError("Bad file name or number", shown, kExitCantCreate);
  struct stat st;
  // A target that does not exist passes, since replacing may also create it.
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) failWrite(EISDIR, shown);
    // A rename needs write permission on the folder only, so without this check a read-only file
    // would be replaced.
    if (::access(path.c_str(), W_OK) != 0) failWrite(errno, shown);
  }
}

template <typename Items>
void syncFolders(const Items& prepared) {
  // Files sharing a folder need one sync between them: three targets in one folder cost a single
  // fsync.
  std::vector<std::string> done;
  for (const auto& p : prepared) {
    const std::string folder = folderOf(p.target);
    if (std::find(done.begin(), done.end(), folder) != done.end()) continue;
    done.push_back(folder);
    syncFolder(p.target);
  }
}

// shown is the name as the caller gave it, used in messages; target is the resolved path, and temp
// is the file beside it that is renamed over it.
struct Prepared {
  std::string shown;
  std::string target;
  std::string temp;
};

// Writes bytes to the temporary file beside the target, flushed and synced.
Prepared prepare(const std::string& shown, std::string_view bytes, FileOps& ops,
                 Durability durability = Durability::Synced) {
  Prepared p{shown, resolvePath(shown), {}};
  checkTarget(shown, p.target);
  p.temp = temporaryPathFor(p.target);
  struct stat old;
  // The rename puts a new file in the old one's place, so the old permission bits are requested
  // for it here; a target not yet there asks for 0666, narrowed by the umask.
  mode_t mode = ::stat(p.target.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0666;
  // A temporary file left by a killed run is made anew, never written through.
  ::unlink(p.temp.c_str());
  int fd = ::open(p.temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0) failWrite(errno, shown);
  int err = 0;
  std::size_t done = 0;
  // A write may take only part: if 4 of 10 bytes are taken, the next call starts at byte 4 and
  // asks for 6. EINTR leaves err at 0, so the same piece is tried again.
  while (done < bytes.size() && err == 0) {
    long n = ops.write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno != EINTR) err = errno;
    } else if (n == 0) {
      // A write that takes nothing sets no errno; treating it as a full disk also keeps the loop
      // from running forever.
      err = ENOSPC;
    } else {
      done += static_cast<std::size_t>(n);
    }
  }
  if (err == 0 && durability == Durability::Synced && ops.fsync(fd) != 0) err = errno;
  // close runs on failure too, and may itself report a late write error; the first error is the
  // one kept.
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err != 0) {
    ::unlink(p.temp.c_str());
    failWrite(err, shown);
  }
  return p;
}

void discard(const std::vector<Prepared>& prepared) {
  for (const auto& p : prepared) ::unlink(p.temp.c_str());
}

std::vector<Prepared> prepareAll(const std::vector<FileContent>& files, FileOps& ops) {
  std::vector<Prepared> prepared;
  try {
    for (const auto& f : files) prepared.push_back(prepare(f.path, f.bytes, ops));
  } catch (...) {
    // prepare removes its own temporary file when it fails, so only those of the earlier files are
    // left to remove.
    discard(prepared);
    throw;
  }
  return prepared;
}

void renameAll(const std::vector<Prepared>& prepared, FileOps& ops) {
  for (std::size_t i = 0; i < prepared.size(); ++i) {
    if (ops.rename(prepared[i].temp.c_str(), prepared[i].target.c_str()) != 0) {
      int err = errno;
      // Files before i already hold their new versions and stay so; the temporary files from i on
      // are removed. err is saved first because unlink may change errno.
      discard(std::vector<Prepared>(prepared.begin() + static_cast<long>(i), prepared.end()));
      failWrite(err, prepared[i].shown);
    }
  }
  syncFolders(prepared);
}

}  // namespace

void checkReplaceable(const std::string& path) {
  const std::string resolved = resolvePath(path);
  checkTarget(path, resolved);
  const std::string folder = folderOf(resolved);
  // The temporary file is created in this folder and renamed there, so the folder must be writable
  // as well as the file.
  if (::access(folder.c_str(), W_OK) != 0) failWrite(errno, path);
}

// "data/x" gives "data/.x.~tmp". Staying in the target's folder keeps the rename within one file
// system. Pass a resolved path, or the name will differ from the one prepare used.
std::string temporaryPathFor(const std::string& resolvedPath) {
  auto [folder, name] = splitPath(resolvedPath);
  std::string prefix = folder == "." ? "" : (folder == "/" ? "/" : folder + "/");
  return prefix + "." + name + kTempSuffix;
}

std::string resolvePath(const std::string& path) {
  if (path.empty()) return path;
  std::string current = path[0] == '/' ? "/" : "";
  std::size_t start = path[0] == '/' ? 1 : 0;
  for (;;) {
    std::size_t slash = path.find('/', start);
    std::string part = path.substr(start, slash == std::string::npos ? slash : slash - start);
    // Each part is matched inside the folder resolved so far. An empty part adds nothing, so
    // "a//b" becomes "a/b".
    std::string matched =
        part.empty() ? part : matchPart(current.empty() ? "." : current, part, path);
    if (!current.empty() && current.back() != '/' && !matched.empty()) current += '/';
    current += matched;
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return current;
}

bool fileExists(const std::string& path) {
  return exists(resolvePath(path));
}

std::string readFile(const std::string& path) {
  if (path.empty()) throw RunError("Bad file name or number", path, kExitNoInput);
  std::string resolved = resolvePath(path);
  int fd = ::open(resolved.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) failRead(errno, path);
  struct stat st;
  // Opening a folder for reading succeeds, so it has to be recognised here.
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    failRead(EISDIR, path);
  }
  std::string bytes;
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      failRead(err, path);
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return bytes;
}

void replaceFile(const std::string& path, std::string_view bytes, FileOps& ops,
                 Durability durability) {
  std::vector<Prepared> prepared{prepare(path, bytes, ops, durability)};
  if (durability == Durability::Synced) {
    renameAll(prepared, ops);
  } else if (ops.rename(prepared[0].temp.c_str(), prepared[0].target.c_str()) != 0) {
    int err = errno;
    discard(prepared);
    failWrite(err, path);
  }
}

void replaceFiles(const std::vector<FileContent>& files, FileOps& ops) {
  renameAll(prepareAll(files, ops), ops);
}

void replaceFilesCommitted(const std::vector<FileContent>& files, const std::string& recordPath,
                           FileOps& ops) {
  std::vector<Prepared> prepared = prepareAll(files, ops);
  std::string record;
  // One line for each file: temporary name, tab, target. It is written only after prepareAll has
  // synced the new files, so the record never names one still being written.
  for (const auto& p : prepared) record += p.temp + "\t" + p.target + "\n";
  try {
    replaceFile(recordPath, record, ops);
  } catch (...) {
    discard(prepared);
    throw;
  }
  // From here the update is decided: a crash is finished by the next run.
  for (const auto& p : prepared) {
    // Nothing is discarded on this failure: the record and the temporary files not yet renamed
    // stay for finishInterruptedReplace.
    if (ops.rename(p.temp.c_str(), p.target.c_str()) != 0) failWrite(errno, p.shown);
  }
  syncFolders(prepared);
  // Once the renames are on disk the record is spent; a record that comes
  // back after a crash names no temporary file and is only removed.
  ::unlink(resolvePath(recordPath).c_str());
}

// False means there was no record; true means it was worked through and removed, even if no entry
// needed a rename.
bool finishInterruptedReplace(const std::string& recordPath) {
  std::string resolved = resolvePath(recordPath);
  if (!exists(resolved)) return false;
  std::string record = readFile(recordPath);
  std::size_t start = 0;
  while (start < record.size()) {
    std::size_t end = record.find('\n', start);
    if (end == std::string::npos) end = record.size();
    std::string entry = record.substr(start, end - start);
    start = end + 1;
    std::size_t tab = entry.find('\t');
    if (tab == std::string::npos) continue;
    std::string temp = entry.substr(0, tab);
    std::string target = entry.substr(tab + 1);
    // Only the temporary name of a file in the record's own folder is renamed.
    if (target.find('/') != std::string::npos || temp != temporaryPathFor(target) ||
        !exists(temp)) {
      // Entries renamed before the interruption have no temporary file left and are skipped, so
      // going over a record twice does no harm.
      continue;
    }
    // A failure throws before the record is removed, so a later call can try the remaining entries
    // again.
    if (::rename(temp.c_str(), target.c_str()) != 0) failWrite(errno, target);
    syncFolder(target);
  }
  ::unlink(resolved.c_str());
  syncFolder(resolved);
  return true;
}

// Call this only after finishInterruptedReplace: a temporary file that a record still names may be
// the only copy of the new version.
void removeStrayTemporaries(const std::vector<std::string>& paths) {
  for (const auto& path : paths) {
    std::string temp = temporaryPathFor(resolvePath(path));
    if (exists(temp)) ::unlink(temp.c_str());
  }
}

}  // namespace qx
