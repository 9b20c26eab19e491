#include "files/file_replace.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "files/file_errors.h"
#include "files/file_names.h"
#include "game/run_error.h"

namespace qx {

using platform::Error;
using platform::ErrorKind;
using platform::FileHandle;
using platform::FileKind;
using platform::FileStatus;
using platform::kNoFile;

PreparedFile::~PreparedFile() {
  discard();
}

PreparedFile::PreparedFile(PreparedFile&& other) noexcept {
  *this = std::move(other);
}

PreparedFile& PreparedFile::operator=(PreparedFile&& other) noexcept {
  if (this == &other) return *this;
  discard();
  shown = std::move(other.shown);
  target = std::move(other.target);
  temp = std::move(other.temp);
  kept = std::move(other.kept);
  deviceBytes = std::move(other.deviceBytes);
  before = other.before;
  read = other.read;
  ops = other.ops;
  handle = other.handle;
  keptHandle = other.keptHandle;
  installed = other.installed;
  released = other.released;
  other.handle = other.keptHandle = kNoFile;
  other.temp.clear();
  other.kept.clear();
  return *this;
}

void PreparedFile::discard() {
  UsingFileOps use(ops ? *ops : fileOps());
  if (handle != kNoFile) fileOps().close(handle);
  if (keptHandle != kNoFile) fileOps().close(keptHandle);
  handle = keptHandle = kNoFile;
  if (released) return;
  if (!installed && !temp.empty()) fileOps().remove(temp);
  if (!kept.empty()) fileOps().remove(kept);
  temp.clear();
  kept.clear();
}

namespace {

// The calls for one prepared file: its own, or the batch's.
FileOps& callsFor(const PreparedFile& p, FileOps& batch) {
  return p.ops ? *p.ops : batch;
}

constexpr const char* kTempSuffix = ".~tmp";
constexpr const char* kKeptSuffix = ".~old";
constexpr std::size_t kTagLength = 6;
// "." + base + "." + tag + suffix
constexpr std::size_t kTempExtra = 1 + 1 + kTagLength + 5;
constexpr int kTempAttempts = 64;

std::string temporaryBase(const std::string& folder, const std::string& name);

bool hasSuffix(const std::string& entry, const char* suffix) {
  const std::size_t n = std::strlen(suffix);
  return entry.size() >= n && entry.compare(entry.size() - n, n, suffix) == 0;
}

// ".NAME.TAG.~tmp" or ".NAME.TAG.~old", NAME shortened to fit.
bool isGeneratedNameOf(const std::string& entry, const std::string& folder, const std::string& name,
                       const char* suffix) {
  const std::string base = temporaryBase(folder, name);
  const std::string head = "." + base + ".";
  if (entry.size() != base.size() + kTempExtra || entry.compare(0, head.size(), head) != 0 ||
      !hasSuffix(entry, suffix)) {
    return false;
  }
  return std::all_of(entry.begin() + static_cast<long>(head.size()), entry.end() - 5,
                     [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); });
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

[[noreturn]] void notRegular(const std::string& shown, FileKind kind) {
  throw RunError::accessError(shown, kExitCantCreate,
                              fileKindName(kind) + ", not a regular file; it is never replaced");
}

// The target as found (`found` filled when it exists): what a plain rewrite
// of it would fail on is raised here.
FileState checkTarget(const std::string& shown, const std::string& target, FileStatus& found) {
  if (shown.empty() || target.empty()) {
    throw RunError::badFileName(shown, kExitCantCreate);
  }
  Error error;
  found = fileOps().status(target, platform::Links::Keep, &error);
  if (!found.exists) {
    if (error.kind == ErrorKind::NotFound) return {};
    failWrite(error, shown);
  }
  if (found.kind == FileKind::Folder) failWrite(platform::errorOf(ErrorKind::AccessDenied), shown);
  if (found.kind != FileKind::Regular && found.kind != FileKind::CharDevice) {
    notRegular(shown, found.kind);
  }
  if (Error e = fileOps().checkWritable(target)) failWrite(e, shown);
  return stateOf(found);
}

Error writeAll(FileHandle file, std::string_view bytes, FileOps& ops) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const platform::Written n = ops.write(file, bytes.data() + done, bytes.size() - done);
    if (n.error) return n.error;
    if (n.bytes == 0) return platform::errorOf(ErrorKind::DiskFull);
    done += n.bytes;
  }
  return {};
}

Error openTemporary(const std::string& folder, const std::string& name, const char* suffix,
                    std::string& temp, unsigned mode, FileHandle& file) {
  const std::string base = temporaryBase(folder, name);
  Error error;
  for (int attempt = 0; attempt < kTempAttempts; ++attempt) {
    temp = joinPath(folder, "." + base + "." + randomTag(kTagLength) + suffix);
    error = fileOps().createNew(temp, mode, file);
    if (error.kind != ErrorKind::Exists) return error;
  }
  return error;
}

}  // namespace

bool isTemporaryNameOf(const std::string& entry, const std::string& folder,
                       const std::string& name) {
  if (entry == "." + name + kTempSuffix) return true;  // the fixed-name form
  return isGeneratedNameOf(entry, folder, name, kTempSuffix);
}

bool isKeptNameOf(const std::string& entry, const std::string& folder, const std::string& name) {
  return isGeneratedNameOf(entry, folder, name, kKeptSuffix);
}

bool isReplacementName(const std::string& entry) {
  if (entry.empty() || entry[0] != '.') return false;
  // ".NAME.~tmp", the fixed form, covers ".NAME.TAG.~tmp" too.
  if (entry.size() > 1 + 5 && hasSuffix(entry, kTempSuffix)) return true;
  // ".NAME.TAG.~old": a name that fits is never shortened, so any NAME.
  if (entry.size() <= kTempExtra || !hasSuffix(entry, kKeptSuffix)) return false;
  const std::size_t tag = entry.size() - 5 - kTagLength;
  return entry[tag - 1] == '.' &&
         std::all_of(entry.begin() + static_cast<long>(tag), entry.end() - 5,
                     [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); });
}

void removeStaleTemporaries(const std::string& folder, const std::vector<std::string>& names) {
  std::vector<std::string> stale;
  for (const auto& entry : folderNames(folder)) {
    if (entry[0] != '.' || entry.size() < kTempExtra) continue;
    for (const auto& name : names) {
      if (isTemporaryNameOf(entry, folder, name) || isKeptNameOf(entry, folder, name)) {
        stale.push_back(entry);
      }
    }
  }
  // One that cannot be removed (another user's, in a shared folder) is left;
  // a new temporary file never needs its name.
  for (const auto& s : stale) {
    const std::string path = joinPath(folder, s);
    fileOps().remove(path);
  }
}

PreparedFile writeTemporary(const std::string& shown, std::string_view bytes, FileOps& ops) {
  UsingFileOps use(ops);
  PreparedFile p;
  p.shown = shown;
  p.target = shown.empty() ? shown : followLinks(resolvePath(shown), shown);
  FileStatus old;
  p.before = checkTarget(shown, p.target, old);
  const bool exists = p.before.exists;
  if (exists && old.kind == FileKind::CharDevice) {
    // Written in place once the files are replaced; a device this run cannot
    // reach (a terminal under cron) stops it here, while nothing has changed.
    FileHandle device = kNoFile;
    if (Error e = fileOps().openForWriting(p.target, device)) failWrite(e, shown);
    fileOps().close(device);
    p.deviceBytes = std::string(bytes);
    return p;
  }
  const PathParts parts = splitPath(p.target);
  removeStaleTemporaries(parts.folder, {parts.name});
  FileHandle file = kNoFile;
  std::string temp;
  if (Error e =
          openTemporary(parts.folder, parts.name, kTempSuffix, temp, exists ? 0600 : 0666, file)) {
    failWrite(e, shown, temp);
  }
  p.temp = temp;
  p.handle = file;
  Error error;
  if (exists) {
    error = fileOps().keepOwnerAndMode(file, old);
    if (!error) fileOps().keepExtendedAttributes(p.target, file);
  }
  if (!error) error = writeAll(file, bytes, ops);
  if (!error) fileOps().statusOfOpen(file, &error);
  if (error) failWrite(error, shown);  // p removes its temporary file
  return p;
}

void checkRenamable(const std::vector<PreparedFile>& prepared) {
  for (const auto& p : prepared) {
    if (p.temp.empty()) continue;
    if (Error e = callsFor(p, fileOps()).checkRenamable(p.target)) {
      if (e.kind == ErrorKind::Busy || e.kind == ErrorKind::MountPoint) {
        throw RunError::accessError(p.shown, kExitCantCreate,
                                    describeError(e) + "; nothing was changed");
      }
      failWrite(e, p.shown);
    }
  }
}

void keepOldVersions(std::vector<PreparedFile>& prepared, FileOps& ops,
                     const std::function<std::string(const PreparedFile&)>& keptAt) {
  UsingFileOps use(ops);
  for (auto& p : prepared) {
    if (p.temp.empty() || !p.before.exists || !p.kept.empty()) continue;
    FileOps& calls = callsFor(p, ops);
    UsingFileOps useOwn(calls);
    const PathParts parts = splitPath(p.target);
    FileHandle file = kNoFile;
    std::string name;
    // A hard link costs nothing and needs no sync of its own; the folder sync
    // that makes the record durable makes it durable too.
    for (int attempt = 0; attempt < kTempAttempts; ++attempt) {
      name = keptAt ? keptAt(p)
                    : joinPath(parts.folder, "." + temporaryBase(parts.folder, parts.name) + "." +
                                                 randomTag(kTagLength) + kKeptSuffix);
      const Error linked = calls.link(p.target, name);
      if (!linked) {
        p.kept = name;
        break;
      }
      if (linked.kind != ErrorKind::Exists || keptAt) break;
    }
    if (!p.kept.empty()) continue;
    // No hard links here (FAT, some shares): a copy of the bytes replaced.
    const std::string bytes = p.read ? p.read->bytes : readFileExactly(p.target);
    const Error opened =
        keptAt ? fileOps().createNew(name, 0600, file)
               : openTemporary(parts.folder, parts.name, kKeptSuffix, name, 0600, file);
    if (opened) failWrite(opened, p.shown, name);
    p.kept = name;
    p.keptHandle = file;
    const FileStatus old = fileOps().status(p.target, platform::Links::Keep, nullptr);
    Error error = fileOps().keepOwnerAndMode(file, old);
    if (!error) error = writeAll(file, bytes, calls);
    if (error) failWrite(error, p.shown);
  }
}

void syncTemporaries(std::vector<PreparedFile>& prepared, FileOps& ops) {
  UsingFileOps use(ops);
  for (const auto& p : prepared) {
    if (p.handle != kNoFile) ops.startWriteBack(p.handle);
    if (p.keptHandle != kNoFile) ops.startWriteBack(p.keptHandle);
  }
  for (auto& p : prepared) {
    for (FileHandle* file : {&p.handle, &p.keptHandle}) {
      if (*file == kNoFile) continue;
      Error error = ops.fsync(*file);
      const bool syncFailed = bool(error);
      Error closed = fileOps().close(*file);
      if (!error) error = closed;
      *file = kNoFile;
      if (error) {
        const std::string shown = p.shown;
        for (auto& q : prepared) q.discard();
        if (syncFailed) failDurable(error, shown, "sync of its new version", "nothing was changed");
        failWrite(error, shown);
      }
    }
  }
}

void checkStillAsRead(const std::vector<PreparedFile>& prepared, const std::string& program) {
  for (const auto& p : prepared) {
    if (p.installed || !p.read || stillAsRead(*p.read)) continue;
    const std::string who = program.empty() ? std::string("the run") : program;
    throw RunError(
        "File changed while " + who + " ran", p.shown, kExitTempFail,
        "the game saved it; nothing was changed; run " + who + " again when no one is playing");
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
    FileOps& calls = callsFor(p, ops);
    FileHandle handle = kNoFile;
    if (Error e = calls.openFolder(folder, handle)) {
      failDurable(e, folder, "opening the folder to sync it", consequence);
    }
    const Error error = calls.fsync(handle);
    calls.close(handle);
    if (error) failDurable(error, folder, "sync of the folder", consequence);
  }
}

void installPrepared(PreparedFile& p, FileOps& batch, const std::string& consequence) {
  FileOps& ops = callsFor(p, batch);
  UsingFileOps use(ops);
  if (p.temp.empty()) {
    FileHandle device = kNoFile;
    if (Error e = fileOps().openForWriting(p.target, device)) failWrite(e, p.shown);
    Error error = writeAll(device, p.deviceBytes, ops);
    Error closed = fileOps().close(device);
    if (!error) error = closed;
    if (error) failWrite(error, p.shown);
    p.installed = true;
    return;
  }
  if (Error error = ops.rename(p.temp, p.target)) {
    failDurable(error, p.shown, "rename of its new version", consequence);
  }
  p.installed = true;
}

namespace {

// Gives the files already renamed their kept versions back (a file that was
// not there before is removed again); false when one cannot be.
bool putBack(std::vector<PreparedFile>& prepared, FileOps& batch) {
  bool whole = true;
  for (auto& p : prepared) {
    if (!p.installed || p.temp.empty()) continue;
    FileOps& ops = callsFor(p, batch);
    UsingFileOps use(ops);
    Error error;
    if (p.before.exists) {
      error =
          p.kept.empty() ? platform::errorOf(ErrorKind::NotFound) : ops.rename(p.kept, p.target);
      if (!error) p.kept.clear();
    } else {
      error = fileOps().remove(p.target);
    }
    if (error) {
      whole = false;
      continue;
    }
    // The temporary file's name is gone: there is nothing left to remove.
    p.installed = false;
    p.temp.clear();
  }
  return whole;
}

}  // namespace

void installAll(std::vector<PreparedFile>& prepared, FileOps& ops, const std::string& program,
                const std::string& ifNotPutBack,
                const std::function<void(bool putBack)>& onFailure) {
  unsigned resumes = platform::resumeCount();
  for (auto& p : prepared) {
    try {
      // Stopped and continued since the last look: the game had all the
      // time it wanted, so look again before going on.
      if (platform::resumeCount() != resumes) {
        resumes = platform::resumeCount();
        checkStillAsRead(prepared, program);
      }
      installPrepared(p, ops, {});
    } catch (const RunError& e) {
      const bool anyDone = std::any_of(prepared.begin(), prepared.end(), [](const PreparedFile& q) {
        return q.installed && !q.temp.empty();
      });
      const bool whole = putBack(prepared, ops);
      if (whole) {
        try {
          syncFoldersOf(prepared, ops, {});
        } catch (const RunError&) {
          // The old names are back; a crash now at worst shows the new ones
          // again, which the record (where there is one) still explains.
        }
      }
      onFailure(whole);
      if (e.exitStatus() == kExitTempFail && whole) throw;
      std::string detail = e.detail().empty() ? std::string() : e.detail() + "; ";
      if (!whole) {
        detail += ifNotPutBack;
      } else if (anyDone) {
        detail += "the files already replaced were put back; nothing was changed";
      } else {
        detail += "nothing was changed";
      }
      throw RunError(e.failure(), e.file(), e.exitStatus(), detail);
    }
  }
}

void removeKeptVersions(std::vector<PreparedFile>& prepared) {
  for (auto& p : prepared) {
    if (p.kept.empty()) continue;
    callsFor(p, fileOps()).remove(p.kept);
    p.kept.clear();
  }
}

namespace {

// All of them synced, or none: a failure removes the ones already made.
std::vector<PreparedFile> prepareFiles(const std::vector<FileContent>& files, FileOps& ops) {
  std::vector<PreparedFile> prepared;
  for (const auto& f : files) {
    prepared.push_back(writeTemporary(f.path, f.bytes, f.ops ? *f.ops : ops));
    prepared.back().read = f.read;
    prepared.back().ops = f.ops;
  }
  return prepared;
}

}  // namespace

void replaceFile(const std::string& path, std::string_view bytes, FileOps& ops,
                 Durability durability, const FileRead* read, const std::string& program) {
  UsingFileOps use(ops);
  std::vector<PreparedFile> one;
  one.push_back(writeTemporary(path, bytes, ops));
  one[0].read = read;
  checkRenamable(one);
  if (durability == Durability::Synced) {
    syncTemporaries(one, ops);
  } else if (one[0].handle != kNoFile) {
    Error error = fileOps().close(one[0].handle);
    one[0].handle = kNoFile;
    if (error) failWrite(error, path);
  }
  checkStillAsRead(one, program);
  installPrepared(one[0], ops, "nothing was changed");
  if (durability == Durability::Synced) {
    syncFoldersOf(one, ops, "the file was replaced but may not be on disk");
  }
}

void replaceFiles(const std::vector<FileContent>& files, FileOps& ops) {
  UsingFileOps use(ops);
  std::vector<PreparedFile> prepared = prepareFiles(files, ops);
  checkRenamable(prepared);
  keepOldVersions(prepared, ops);
  syncTemporaries(prepared, ops);
  checkStillAsRead(prepared, {});
  installAll(prepared, ops, {},
             "the files already replaced could not all be put back: the pages may be of two runs "
             "until the next run",
             [](bool) {});
  removeKeptVersions(prepared);
  syncFoldersOf(prepared, ops, "the files were replaced but may not be on disk");
}

void checkReplaceable(const std::string& path) {
  const std::string target = path.empty() ? path : followLinks(resolvePath(path), path);
  FileStatus st;
  if (checkTarget(path, target, st).exists && st.kind == FileKind::CharDevice) return;
  const std::string folder = splitPath(target).folder;
  if (Error e = fileOps().checkWritable(folder)) failWrite(e, path, folder);
}

}  // namespace qx
