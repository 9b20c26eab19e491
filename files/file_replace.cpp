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
  given_ = std::move(other.given_);
  target_ = std::move(other.target_);
  temp_ = std::move(other.temp_);
  kept_ = std::move(other.kept_);
  keptAs_ = std::move(other.keptAs_);
  deviceBytes_ = std::move(other.deviceBytes_);
  before_ = other.before_;
  read_ = other.read_;
  ops_ = other.ops_;
  handle_ = other.handle_;
  keptHandle_ = other.keptHandle_;
  installed_ = other.installed_;
  released_ = other.released_;
  other.handle_ = other.keptHandle_ = kNoFile;
  other.temp_.clear();
  other.kept_.clear();
  other.keptAs_.clear();
  return *this;
}

void PreparedFile::discard() {
  UsingFileOps use(calls());
  if (handle_ != kNoFile) fileOps().closeFile(handle_);
  if (keptHandle_ != kNoFile) fileOps().closeFile(keptHandle_);
  handle_ = keptHandle_ = kNoFile;
  if (released_) return;
  if (!installed_ && !temp_.empty()) fileOps().removeFile(temp_);
  if (!kept_.empty()) fileOps().removeFile(kept_);
  temp_.clear();
  kept_.clear();
}

FileOps& PreparedFile::calls() const {
  return ops_ ? *ops_ : fileOps();
}

namespace {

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

[[noreturn]] void notRegular(const std::string& given, FileKind kind) {
  throw RunError::accessError(given, kExitCantCreate,
                              fileKindName(kind) + ", not a regular file; it is never replaced");
}

// The target as found (`found` filled when it exists): what a plain rewrite
// of it would fail on is raised here.
FileState checkTarget(const std::string& given, const std::string& target, FileStatus& found) {
  if (given.empty() || target.empty()) {
    throw RunError::badFileName(given, kExitCantCreate);
  }
  Error error;
  found = fileOps().statusOf(target, platform::Links::Keep, &error);
  if (!found.exists) {
    if (error.kind == ErrorKind::NotFound) return {};
    failWrite(error, given);
  }
  if (found.kind == FileKind::Folder) failWrite(platform::errorOf(ErrorKind::AccessDenied), given);
  if (found.kind != FileKind::Regular && found.kind != FileKind::CharDevice) {
    notRegular(given, found.kind);
  }
  if (Error e = fileOps().checkWritable(target)) failWrite(e, given);
  return stateOf(found);
}

Error openTemporary(const std::string& folder, const std::string& name, const char* suffix,
                    std::string& temp, unsigned mode, FileHandle& file) {
  const std::string base = temporaryBase(folder, name);
  Error error;
  for (int attempt = 0; attempt < kTempAttempts; ++attempt) {
    temp = joinPath(folder, "." + base + "." + randomTag(kTagLength) + suffix);
    error = fileOps().createNewFile(temp, mode, file);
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
    fileOps().removeFile(path);
  }
}

PreparedFile writeTemporary(const FileContent& f) {
  UsingFileOps use(f.ops ? *f.ops : fileOps());
  const std::string& given = f.given;
  const std::string& bytes = f.bytes;
  PreparedFile p;
  p.given_ = given;
  p.read_ = f.read;
  p.ops_ = f.ops;
  p.target_ = given.empty() ? given : followLinks(resolvePath(given), given);
  FileStatus old;
  p.before_ = checkTarget(given, p.target_, old);
  const bool exists = p.before_.exists;
  if (exists && old.kind == FileKind::CharDevice) {
    // Written in place once the files are replaced; a device this run cannot
    // reach (a terminal under cron) stops it here, while nothing has changed.
    FileHandle device = kNoFile;
    if (Error e = fileOps().openForWriting(p.target_, device)) failWrite(e, given);
    fileOps().closeFile(device);
    p.deviceBytes_ = bytes;
    return p;
  }
  const PathParts parts = splitPath(p.target_);
  removeStaleTemporaries(parts.folder, {parts.name});
  FileHandle file = kNoFile;
  std::string temp;
  if (Error e =
          openTemporary(parts.folder, parts.name, kTempSuffix, temp, exists ? 0600 : 0666, file)) {
    failWrite(e, given, temp);
  }
  p.temp_ = temp;
  p.handle_ = file;
  Error error;
  if (exists) {
    error = fileOps().keepOwnerAndMode(file, old);
    if (!error) fileOps().keepExtendedAttributes(p.target_, file);
  }
  if (!error) error = writeAll(file, bytes);
  if (!error) fileOps().statusOf(file, &error);
  if (error) failWrite(error, given);  // p removes its temporary file
  return p;
}

void checkRenamable(const std::vector<PreparedFile>& prepared) {
  for (const auto& p : prepared) {
    if (p.temp_.empty()) continue;
    if (Error e = p.calls().checkRenamable(p.target_)) {
      if (e.kind == ErrorKind::Busy || e.kind == ErrorKind::MountPoint) {
        throw RunError::accessError(p.given_, kExitCantCreate,
                                    describeError(e) + "; nothing was changed");
      }
      failWrite(e, p.given_);
    }
  }
}

void keepOldVersions(std::vector<PreparedFile>& prepared,
                     const std::function<std::string(const PreparedFile&)>& keptAt) {
  for (auto& p : prepared) {
    if (p.temp_.empty() || !p.before_.exists || !p.kept_.empty()) continue;
    UsingFileOps useOwn(p.calls());
    const PathParts parts = splitPath(p.target_);
    FileHandle file = kNoFile;
    std::string name;
    // A hard link costs nothing and needs no sync of its own; the folder sync
    // that makes the record durable makes it durable too.
    for (int attempt = 0; attempt < kTempAttempts; ++attempt) {
      name = keptAt ? keptAt(p)
                    : joinPath(parts.folder, "." + temporaryBase(parts.folder, parts.name) + "." +
                                                 randomTag(kTagLength) + kKeptSuffix);
      const Error linked = fileOps().linkFile(p.target_, name);
      if (!linked) {
        p.kept_ = name;
        break;
      }
      if (linked.kind != ErrorKind::Exists || keptAt) break;
    }
    if (!p.kept_.empty()) continue;
    // No hard links here (FAT, some shares): a copy of the bytes replaced.
    const std::string bytes = p.read_ ? p.read_->bytes : readFileExactly(p.target_);
    if (keptAt) {
      // Under a name no kept night has until it is synced (syncTemporaries).
      const PathParts at = splitPath(name);
      p.keptAs_ = name;
      name = joinPath(at.folder, "." + at.name + kTempSuffix);
      fileOps().removeFile(name);  // a killed run's
    }
    const Error opened =
        keptAt ? fileOps().createNewFile(name, 0600, file)
               : openTemporary(parts.folder, parts.name, kKeptSuffix, name, 0600, file);
    if (opened) failWrite(opened, p.given_, name);
    p.kept_ = name;
    p.keptHandle_ = file;
    const FileStatus old = fileOps().statusOf(p.target_, platform::Links::Keep, nullptr);
    Error error = fileOps().keepOwnerAndMode(file, old);
    if (!error) error = writeAll(file, bytes);
    if (error) failWrite(error, p.given_);
  }
}

void syncTemporaries(std::vector<PreparedFile>& prepared) {
  for (const auto& p : prepared) {
    if (p.handle_ != kNoFile) fileOps().startWriteBack(p.handle_);
    if (p.keptHandle_ != kNoFile) fileOps().startWriteBack(p.keptHandle_);
  }
  for (auto& p : prepared) {
    for (FileHandle* file : {&p.handle_, &p.keptHandle_}) {
      if (*file == kNoFile) continue;
      Error error = fileOps().syncFile(*file);
      const bool syncFailed = bool(error);
      Error closed = fileOps().closeFile(*file);
      if (!error) error = closed;
      *file = kNoFile;
      if (!error && file == &p.keptHandle_ && !p.keptAs_.empty()) {
        error = fileOps().renameOver(p.kept_, p.keptAs_);
        if (!error) {
          p.kept_ = p.keptAs_;
          p.keptAs_.clear();
        }
      }
      if (error) {
        const std::string given = p.given_;
        for (auto& q : prepared) q.discard();
        if (syncFailed) failDurable(error, given, "sync of its new version", "nothing was changed");
        failWrite(error, given);
      }
    }
  }
}

void checkStillAsRead(const std::vector<PreparedFile>& prepared, const std::string& program) {
  for (const auto& p : prepared) {
    if (p.installed_ || !p.read_ || stillAsRead(*p.read_)) continue;
    const std::string who = program.empty() ? std::string("the run") : program;
    throw RunError(
        "File changed while " + who + " ran", p.given_, kExitTempFail,
        "the game saved it; nothing was changed; run " + who + " again when no one is playing");
  }
}

void syncFoldersOf(const std::vector<std::string>& folders, const std::string& consequence) {
  std::vector<std::string> done;
  for (const auto& folder : folders) {
    if (std::find(done.begin(), done.end(), folder) != done.end()) continue;
    done.push_back(folder);
    FileHandle handle = kNoFile;
    if (Error e = fileOps().openFolder(folder, handle)) {
      failDurable(e, folder, "opening the folder to sync it", consequence);
    }
    const Error error = fileOps().syncFile(handle);
    fileOps().closeFile(handle);
    if (error) failDurable(error, folder, "sync of the folder", consequence);
  }
}

namespace {

// Syncs the folder of each file renamed, or to be, once, through the calls of
// the first file in it.
void syncFoldersOfFiles(const std::vector<PreparedFile>& prepared, const std::string& consequence) {
  std::vector<std::string> done;
  for (const auto& p : prepared) {
    if (p.temp().empty()) continue;
    const std::string folder = splitPath(p.target()).folder;
    if (std::find(done.begin(), done.end(), folder) != done.end()) continue;
    done.push_back(folder);
    UsingFileOps use(p.calls());
    syncFoldersOf({folder}, consequence);
  }
}

}  // namespace

void installPrepared(PreparedFile& p, const std::string& consequence) {
  UsingFileOps use(p.calls());
  if (p.temp_.empty()) {
    FileHandle device = kNoFile;
    if (Error e = fileOps().openForWriting(p.target_, device)) failWrite(e, p.given_);
    Error error = writeAll(device, p.deviceBytes_);
    Error closed = fileOps().closeFile(device);
    if (!error) error = closed;
    if (error) failWrite(error, p.given_);
    p.installed_ = true;
    return;
  }
  if (Error error = fileOps().renameOver(p.temp_, p.target_)) {
    failDurable(error, p.given_, "rename of its new version", consequence);
  }
  p.installed_ = true;
}

bool PreparedFile::putBack() {
  if (!installed_ || temp_.empty()) return true;
  UsingFileOps use(calls());
  Error error;
  if (before_.exists) {
    error = kept_.empty() ? platform::errorOf(ErrorKind::NotFound)
                          : fileOps().renameOver(kept_, target_);
    if (!error) kept_.clear();
  } else {
    error = fileOps().removeFile(target_);
  }
  if (error) return false;
  // The temporary file's name is gone: there is nothing left to remove.
  installed_ = false;
  temp_.clear();
  return true;
}

void installAll(std::vector<PreparedFile>& prepared, const std::string& program,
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
      installPrepared(p, {});
    } catch (const RunError& e) {
      const bool anyDone = std::any_of(prepared.begin(), prepared.end(), [](const PreparedFile& q) {
        return q.installed_ && !q.temp_.empty();
      });
      // The files already renamed get their kept versions back.
      bool whole = true;
      for (auto& q : prepared) whole = q.putBack() && whole;
      if (whole) {
        try {
          syncFoldersOfFiles(prepared, {});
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
    if (p.kept_.empty()) continue;
    p.calls().removeFile(p.kept_);
    p.kept_.clear();
  }
}

namespace {

// All of them synced, or none: a failure removes the ones already made.
std::vector<PreparedFile> prepareFiles(const std::vector<FileContent>& files) {
  std::vector<PreparedFile> prepared;
  for (const auto& f : files) prepared.push_back(writeTemporary(f));
  return prepared;
}

}  // namespace

void replaceFile(const std::string& path, std::string_view bytes, Durability durability,
                 const FileRead* read, const std::string& program) {
  std::vector<PreparedFile> one;
  one.push_back(writeTemporary({path, std::string(bytes), read}));
  checkRenamable(one);
  if (durability == Durability::Synced) {
    syncTemporaries(one);
  } else if (one[0].handle_ != kNoFile) {
    Error error = fileOps().closeFile(one[0].handle_);
    one[0].handle_ = kNoFile;
    if (error) failWrite(error, path);
  }
  checkStillAsRead(one, program);
  installPrepared(one[0], "nothing was changed");
  if (durability == Durability::Synced) {
    syncFoldersOfFiles(one, "the file was replaced but may not be on disk");
  }
}

void replaceFiles(const std::vector<FileContent>& files) {
  std::vector<PreparedFile> prepared = prepareFiles(files);
  checkRenamable(prepared);
  keepOldVersions(prepared);
  syncTemporaries(prepared);
  checkStillAsRead(prepared, {});
  installAll(prepared, {},
             "the files already replaced could not all be put back: the pages may be of two runs "
             "until the next run",
             [](bool) {});
  removeKeptVersions(prepared);
  syncFoldersOfFiles(prepared, "the files were replaced but may not be on disk");
}

void checkReplaceable(const std::string& path) {
  const std::string target = path.empty() ? path : followLinks(resolvePath(path), path);
  FileStatus st;
  if (checkTarget(path, target, st).exists && st.kind == FileKind::CharDevice) return;
  const std::string folder = splitPath(target).folder;
  if (Error e = fileOps().checkWritable(folder)) failWrite(e, path, folder);
}

}  // namespace qx
