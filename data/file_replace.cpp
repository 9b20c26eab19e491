#include "data/file_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <random>

#include "data/file_errors.h"
#include "data/file_names.h"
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
void FileOps::startWriteBack(int fd) {
  ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
}

FileOps& systemFileOps() {
  static FileOps ops;
  return ops;
}

namespace {

constexpr const char* kTempSuffix = ".~tmp";
constexpr std::size_t kTagLength = 6;
// "." + base + "." + tag + suffix
constexpr std::size_t kTempExtra = 1 + 1 + kTagLength + 5;
constexpr int kTempAttempts = 64;

long long nanos(const timespec& t) {
  return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

FileState stateFrom(const struct stat& st) {
  return {true,
          st.st_dev,
          st.st_ino,
          static_cast<long long>(st.st_size),
          nanos(st.st_mtim),
          nanos(st.st_ctim)};
}

// The part of `name` a temporary name keeps, cut on a character boundary of
// UTF-8 so that file systems that check names still take it.
std::string temporaryBase(const std::string& folder, const std::string& name) {
  const std::size_t most = longestName(folder);
  if (name.size() + kTempExtra <= most) return name;
  std::size_t keep = most > kTempExtra ? most - kTempExtra : 0;
  while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
  return name.substr(0, keep);
}

std::string randomTag() {
  static std::mt19937_64 engine{std::random_device{}() ^
                                (static_cast<std::uint64_t>(::getpid()) << 32)};
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string tag(kTagLength, 'a');
  for (char& c : tag) c = kLetters[engine() % (sizeof kLetters - 1)];
  return tag;
}

[[noreturn]] void notRegular(const std::string& shown, mode_t mode) {
  throw RunError("Path/File access error", shown, kExitCantCreate,
                 fileKindName(mode) + ", not a regular file; it is never replaced");
}

// The target as found (`found` filled when it exists): what a plain rewrite
// of it would fail on is raised here.
FileState checkTarget(const std::string& shown, const std::string& target, struct stat& found) {
  if (shown.empty() || target.empty()) {
    throw RunError("Bad file name or number", shown, kExitCantCreate);
  }
  if (::lstat(target.c_str(), &found) != 0) {
    if (errno == ENOENT) return {};
    failWrite(errno, shown);
  }
  if (S_ISDIR(found.st_mode)) failWrite(EISDIR, shown);
  if (!S_ISREG(found.st_mode) && !S_ISCHR(found.st_mode)) notRegular(shown, found.st_mode);
  if (::access(target.c_str(), W_OK) != 0) failWrite(errno, shown);
  return stateFrom(found);
}

void writeAll(int fd, std::string_view bytes, FileOps& ops, int& err) {
  std::size_t done = 0;
  while (done < bytes.size() && err == 0) {
    long n = ops.write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno != EINTR) err = errno;
    } else if (n == 0) {
      err = ENOSPC;
    } else {
      done += static_cast<std::size_t>(n);
    }
  }
}

// Owner and group as far as this user may give them; the mode always.
int keepOwnerAndMode(int fd, const struct stat& old) {
  if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
    [[maybe_unused]] int ignored = ::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
  }
  return ::fchmod(fd, old.st_mode & 07777);
}

int openTemporary(const std::string& folder, const std::string& name, std::string& temp,
                  mode_t mode) {
  const std::string base = temporaryBase(folder, name);
  for (int attempt = 0; attempt < kTempAttempts; ++attempt) {
    temp = joinPath(folder, "." + base + "." + randomTag() + kTempSuffix);
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

}  // namespace

FileState fileStateOf(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return {};
  return stateFrom(st);
}

std::uint64_t contentChecksum(std::string_view bytes) {
  // Eight bytes a step, each folded in with a multiply and a rotate: as good
  // as a byte-wise hash at telling a torn or stale file, at an eighth of the work.
  constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15ULL;
  std::uint64_t hash = 14695981039346656037ULL ^ bytes.size();
  std::size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes.data() + i, 8);
    hash = std::rotl((hash ^ word) * kMultiplier, 29);
  }
  std::uint64_t tail = 0;
  if (i < bytes.size()) std::memcpy(&tail, bytes.data() + i, bytes.size() - i);
  hash = std::rotl((hash ^ tail) * kMultiplier, 29);
  return hash ^ (hash >> 32);
}

bool isTemporaryNameOf(const std::string& entry, const std::string& folder,
                       const std::string& name) {
  if (entry == "." + name + kTempSuffix) return true;  // as earlier versions named them
  const std::string base = temporaryBase(folder, name);
  const std::string head = "." + base + ".";
  if (entry.size() != base.size() + kTempExtra || entry.compare(0, head.size(), head) != 0 ||
      entry.compare(entry.size() - 5, 5, kTempSuffix) != 0) {
    return false;
  }
  return std::all_of(entry.begin() + static_cast<long>(head.size()), entry.end() - 5,
                     [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); });
}

void removeStaleTemporaries(const std::string& folder, const std::vector<std::string>& names) {
  std::vector<std::string> stale;
  for (const auto& entry : folderNames(folder)) {
    if (entry[0] != '.' || entry.size() < kTempExtra) continue;
    for (const auto& name : names) {
      if (isTemporaryNameOf(entry, folder, name)) stale.push_back(entry);
    }
  }
  // One that cannot be removed (another user's, in a shared folder) is left;
  // a new temporary file never needs its name.
  for (const auto& s : stale) {
    const std::string path = joinPath(folder, s);
    if (::unlink(path.c_str()) == 0) noteNameRemoved(path);
  }
}

PreparedFile writeTemporary(const std::string& shown, std::string_view bytes, FileOps& ops) {
  PreparedFile p;
  p.shown = shown;
  p.target = shown.empty() ? shown : followLinks(resolvePath(shown), shown);
  struct stat old;
  p.before = checkTarget(shown, p.target, old);
  const bool exists = p.before.exists;
  if (exists && S_ISCHR(old.st_mode)) {
    p.deviceBytes = std::string(bytes);
    return p;
  }
  const PathParts parts = splitPath(p.target);
  removeStaleTemporaries(parts.folder, {parts.name});
  int fd = openTemporary(parts.folder, parts.name, p.temp, exists ? 0600 : 0666);
  if (fd < 0) failWrite(errno, shown);
  int err = 0;
  if (exists && keepOwnerAndMode(fd, old) != 0) err = errno;
  writeAll(fd, bytes, ops, err);
  struct stat written;
  if (err == 0 && ::fstat(fd, &written) != 0) err = errno;
  if (err != 0) {
    ::close(fd);
    ::unlink(p.temp.c_str());
    failWrite(err, shown);
  }
  p.temporary = stateFrom(written);
  p.fd = fd;
  return p;
}

void syncTemporaries(std::vector<PreparedFile>& prepared, FileOps& ops) {
  for (const auto& p : prepared) {
    if (p.fd >= 0) ops.startWriteBack(p.fd);
  }
  for (auto& p : prepared) {
    if (p.fd < 0) continue;
    int err = ops.fsync(p.fd) == 0 ? 0 : errno;
    const bool syncFailed = err != 0;
    if (::close(p.fd) != 0 && err == 0) err = errno;
    p.fd = -1;
    if (err != 0) {
      const std::string shown = p.shown;
      discardPrepared(prepared);
      if (syncFailed) failDurable(err, shown, "sync of its new version", "nothing was changed");
      failWrite(err, shown);
    }
  }
}

PreparedFile prepareFile(const std::string& shown, std::string_view bytes, FileOps& ops,
                         Durability durability) {
  std::vector<PreparedFile> one{writeTemporary(shown, bytes, ops)};
  if (durability == Durability::Synced) {
    syncTemporaries(one, ops);
  } else if (one[0].fd >= 0) {
    int err = ::close(one[0].fd) == 0 ? 0 : errno;
    one[0].fd = -1;
    if (err != 0) {
      discardPrepared(one);
      failWrite(err, shown);
    }
  }
  return one[0];
}

std::vector<PreparedFile> prepareFiles(const std::vector<FileContent>& files, FileOps& ops) {
  std::vector<PreparedFile> prepared;
  try {
    for (const auto& f : files) prepared.push_back(writeTemporary(f.path, f.bytes, ops));
  } catch (...) {
    discardPrepared(prepared);
    throw;
  }
  syncTemporaries(prepared, ops);
  return prepared;
}

void discardPrepared(std::vector<PreparedFile>& prepared) {
  for (auto& p : prepared) {
    if (p.fd >= 0) ::close(p.fd);
    p.fd = -1;
    if (!p.temp.empty()) ::unlink(p.temp.c_str());
  }
}

void syncFoldersOf(const std::vector<PreparedFile>& prepared, FileOps& ops,
                   const std::string& consequence) {
  std::vector<std::string> done;
  for (const auto& p : prepared) {
    if (p.temp.empty()) continue;
    const std::string folder = splitPath(p.target).folder;
    if (std::find(done.begin(), done.end(), folder) != done.end()) continue;
    done.push_back(folder);
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) failDurable(errno, folder, "opening the folder to sync it", consequence);
    int err = ops.fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    if (err != 0) failDurable(err, folder, "sync of the folder", consequence);
  }
}

void installPrepared(const PreparedFile& p, FileOps& ops, const std::string& consequence) {
  if (p.temp.empty()) {
    int fd = ::open(p.target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) failWrite(errno, p.shown);
    int err = 0;
    writeAll(fd, p.deviceBytes, ops, err);
    if (::close(fd) != 0 && err == 0) err = errno;
    if (err != 0) failWrite(err, p.shown);
    return;
  }
  if (ops.rename(p.temp.c_str(), p.target.c_str()) != 0) {
    int err = errno;
    if (consequence.empty()) failWrite(err, p.shown);
    failDurable(err, p.shown, "rename of its new version", consequence);
  }
  noteNameAdded(p.target);
}

void replaceFile(const std::string& path, std::string_view bytes, FileOps& ops,
                 Durability durability) {
  std::vector<PreparedFile> prepared{prepareFile(path, bytes, ops, durability)};
  try {
    installPrepared(prepared[0], ops, {});
  } catch (...) {
    discardPrepared(prepared);
    throw;
  }
  if (durability == Durability::Synced) {
    syncFoldersOf(prepared, ops, "the file was replaced but may not be on disk");
  }
}

void replaceFiles(const std::vector<FileContent>& files, FileOps& ops) {
  std::vector<PreparedFile> prepared = prepareFiles(files, ops);
  for (std::size_t i = 0; i < prepared.size(); ++i) {
    try {
      installPrepared(prepared[i], ops, {});
    } catch (...) {
      std::vector<PreparedFile> rest(prepared.begin() + static_cast<long>(i), prepared.end());
      discardPrepared(rest);
      throw;
    }
  }
  syncFoldersOf(prepared, ops, "the files were replaced but may not be on disk");
}

void checkReplaceable(const std::string& path) {
  const std::string target = path.empty() ? path : followLinks(resolvePath(path), path);
  struct stat st;
  if (checkTarget(path, target, st).exists && S_ISCHR(st.st_mode)) return;
  if (::access(splitPath(target).folder.c_str(), W_OK) != 0) failWrite(errno, path);
}

}  // namespace qx
