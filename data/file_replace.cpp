#include "data/file_replace.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <random>

#include "data/file_errors.h"
#include "data/file_names.h"
#include "data/run_error.h"

namespace qx {

using platform::Error;
using platform::ErrorKind;
using platform::FileHandle;
using platform::FileKind;
using platform::FileStatus;
using platform::kNoFile;

platform::Written FileOps::write(FileHandle file, const char* data, std::size_t size) {
  return platform::writeSome(file, data, size);
}
Error FileOps::fsync(FileHandle file) {
  return platform::syncFile(file);
}
Error FileOps::rename(const std::string& from, const std::string& to) {
  return platform::replaceFile(from, to);
}
void FileOps::startWriteBack(FileHandle file) {
  platform::startWriteBack(file);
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

FileState stateFrom(const FileStatus& st) {
  return {true, st.device, st.fileId, st.size, st.modifiedNanos, st.changedNanos};
}

// The part of `name` a temporary name keeps, cut on a character boundary of
// UTF-8 so that file systems that check names still take it.
std::string temporaryBase(const std::string& folder, const std::string& name) {
  // With a limit of 255, names up to 242 bytes stay whole and longer ones are cut there.
  // name[keep] is the first byte dropped: while it is a continuation byte (10xxxxxx) the cut moves
  // back, so a two-byte character at 241 and 242 goes entirely and 241 bytes remain.
  const std::size_t most = longestName(folder);
  if (name.size() + kTempExtra <= most) return name;
  std::size_t keep = most > kTempExtra ? most - kTempExtra : 0;
  while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
  return name.substr(0, keep);
}

// The tag only makes a clash unlikely; createNew refusing a name that exists is what settles it.
// The process id fills the high half of the seed, so two runs given the same random_device value
// still start from different seeds.
std::string randomTag() {
  static std::mt19937_64 engine{std::random_device{}() ^
                                (static_cast<std::uint64_t>(platform::processId()) << 32)};
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string tag(kTagLength, 'a');
  for (char& c : tag) c = kLetters[engine() % (sizeof kLetters - 1)];
  return tag;
}

[[noreturn]] void notRegular(const std::string& shown, FileKind kind) {
  throw RunError("Path/File access error", shown, kExitCantCreate,
                 fileKindName(kind) + ", not a regular file; it is never replaced");
}

// The target as found (`found` filled when it exists): what a plain rewrite
// of it would fail on is raised here.
FileState checkTarget(const std::string& shown, const std::string& target, FileStatus& found) {
  if (shown.empty() || target.empty()) {
    throw RunError("Bad file name or number", shown, kExitCantCreate);
  }
  Error error;
  found = platform::statusOf(target, platform::Links::Keep, &error);
  if (!found.exists) {
    if (error.kind == ErrorKind::NotFound) return {};
    failWrite(error, shown);
  }
  if (found.kind == FileKind::Folder) failWrite(platform::errorOf(ErrorKind::AccessDenied), shown);
  if (found.kind != FileKind::Regular && found.kind != FileKind::CharDevice) {
    notRegular(shown, found.kind);
  }
  if (Error e = platform::checkWritable(target)) failWrite(e, shown);
  return stateFrom(found);
}

// A write may take fewer bytes than offered: if it takes 4 of 10, the next turn offers the 6 from
// offset 4. Empty `bytes` succeeds without a write.
Error writeAll(FileHandle file, std::string_view bytes, FileOps& ops) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const platform::Written n = ops.write(file, bytes.data() + done, bytes.size() - done);
    if (n.error) return n.error;
    // No progress and no error would loop for ever, so it counts as a full disk.
    if (n.bytes == 0) return platform::errorOf(ErrorKind::DiskFull);
    done += n.bytes;
  }
  return {};
}

Error openTemporary(const std::string& folder, const std::string& name, std::string& temp,
                    unsigned mode, FileHandle& file) {
  const std::string base = temporaryBase(folder, name);
  Error error;
  for (int attempt = 0; attempt < kTempAttempts; ++attempt) {
    temp = joinPath(folder, "." + base + "." + randomTag() + kTempSuffix);
    error = platform::createNewFile(temp, mode, file);
    if (error.kind != ErrorKind::Exists) return error;
  }
  return error;
}

}  // namespace

FileState fileStateOf(const std::string& path) {
  const FileStatus st = platform::statusOf(path, platform::Links::Keep);
  if (!st.exists) return {};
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
    if (!platform::removeFile(path)) noteNameRemoved(path);
  }
}

PreparedFile writeTemporary(const std::string& shown, std::string_view bytes, FileOps& ops) {
  PreparedFile p;
  p.shown = shown;
  p.target = shown.empty() ? shown : followLinks(resolvePath(shown), shown);
  FileStatus old;
  p.before = checkTarget(shown, p.target, old);
  const bool exists = p.before.exists;
  if (exists && old.kind == FileKind::CharDevice) {
    p.deviceBytes = std::string(bytes);
    return p;
  }
  const PathParts parts = splitPath(p.target);
  removeStaleTemporaries(parts.folder, {parts.name});
  FileHandle file = kNoFile;
  if (Error e = openTemporary(parts.folder, parts.name, p.temp, exists ? 0600 : 0666, file)) {
    failWrite(e, shown);
  }
  Error error;
  if (exists) error = platform::keepOwnerAndMode(file, old);
  if (!error) error = writeAll(file, bytes, ops);
  FileStatus written;
  if (!error) written = platform::statusOf(file, &error);
  if (error) {
    platform::closeFile(file);
    platform::removeFile(p.temp);
    failWrite(error, shown);
  }
  p.temporary = stateFrom(written);
  p.fd = file;
  return p;
}

void syncTemporaries(std::vector<PreparedFile>& prepared, FileOps& ops) {
  for (const auto& p : prepared) {
    if (p.fd != kNoFile) ops.startWriteBack(p.fd);
  }
  for (auto& p : prepared) {
    if (p.fd == kNoFile) continue;
    Error error = ops.fsync(p.fd);
    const bool syncFailed = bool(error);
    Error closed = platform::closeFile(p.fd);
    if (!error) error = closed;
    p.fd = kNoFile;
    if (error) {
      const std::string shown = p.shown;
      discardPrepared(prepared);
      if (syncFailed) failDurable(error, shown, "sync of its new version", "nothing was changed");
      failWrite(error, shown);
    }
  }
}

void discardPrepared(std::vector<PreparedFile>& prepared) {
  for (auto& p : prepared) {
    if (p.fd != kNoFile) platform::closeFile(p.fd);
    p.fd = kNoFile;
    if (!p.temp.empty()) platform::removeFile(p.temp);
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
    FileHandle handle = kNoFile;
    if (Error e = platform::openFolder(folder, handle)) {
      failDurable(e, folder, "opening the folder to sync it", consequence);
    }
    const Error error = ops.fsync(handle);
    platform::closeFile(handle);
    if (error) failDurable(error, folder, "sync of the folder", consequence);
  }
}

void installPrepared(const PreparedFile& p, FileOps& ops, const std::string& consequence) {
  if (p.temp.empty()) {
    FileHandle device = kNoFile;
    if (Error e = platform::openForWriting(p.target, device)) failWrite(e, p.shown);
    Error error = writeAll(device, p.deviceBytes, ops);
    Error closed = platform::closeFile(device);
    if (!error) error = closed;
    if (error) failWrite(error, p.shown);
    return;
  }
  if (Error error = ops.rename(p.temp, p.target)) {
    if (consequence.empty()) failWrite(error, p.shown);
    failDurable(error, p.shown, "rename of its new version", consequence);
  }
  noteNameAdded(p.target);
}

namespace {

// writeTemporary, then its sync (none when Relaxed).
PreparedFile prepareFile(const std::string& shown, std::string_view bytes, FileOps& ops,
                         Durability durability) {
  std::vector<PreparedFile> one{writeTemporary(shown, bytes, ops)};
  if (durability == Durability::Synced) {
    syncTemporaries(one, ops);
  } else if (one[0].fd != kNoFile) {
    Error error = platform::closeFile(one[0].fd);
    one[0].fd = kNoFile;
    if (error) {
      discardPrepared(one);
      failWrite(error, shown);
    }
  }
  return one[0];
}

// All of them synced, or none: a failure removes the ones already made.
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

}  // namespace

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
  FileStatus st;
  if (checkTarget(path, target, st).exists && st.kind == FileKind::CharDevice) return;
  if (Error e = platform::checkWritable(splitPath(target).folder)) failWrite(e, path);
}

}  // namespace qx
