#include "files/commit_record.h"

#include <algorithm>
#include <optional>

#include "files/commit_record_format.h"
#include "files/file_errors.h"
#include "files/file_names.h"
#include "files/file_read.h"
#include "files/recovery_plan.h"
#include "game/run_error.h"

namespace qx {

RunError keptForSysop(const RecoveryPlan& plan, const std::string& record) {
  return RunError("Interrupted update cannot be finished or undone", record, kExitDataError,
                  plan.reason);
}

namespace {

// Only names of this folder, reaching the recorded file as they reach it now,
// with a temporary name and a kept name of that file beside it, each file
// once: a record can move nothing else.
bool entryIsOurs(const RecordEntry& e) {
  const bool bare = !e.given.empty() && e.given != "." && e.given != ".." &&
                    platform::rootLength(e.given) == 0 &&
                    std::none_of(e.given.begin(), e.given.end(), platform::isSeparator);
  if (!bare) return false;
  try {
    if (followLinks(resolvePath(e.given), e.given) != e.target) return false;
  } catch (const RunError&) {
    return false;
  }
  const PathParts target = splitPath(e.target);
  const PathParts temp = splitPath(e.temp);
  if (temp.folder != target.folder || !isTemporaryNameOf(temp.name, target.folder, target.name)) {
    return false;
  }
  if (e.kept.empty() || isKeptNightPathOf(e.kept, e.given)) return true;
  const PathParts kept = splitPath(e.kept);
  return kept.folder == target.folder && isKeptNameOf(kept.name, target.folder, target.name);
}

bool allOurs(const std::vector<RecordEntry>& entries) {
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (!entryIsOurs(entries[i])) return false;
    for (std::size_t j = 0; j < i; ++j) {
      if (lowerAscii(entries[j].target) == lowerAscii(entries[i].target)) return false;
    }
  }
  return true;
}

// A file as recovery finds it: absent, or present with a size, its content
// read (once, bounded) only when that size is one a checksum could match.
class Seen {
 public:
  Seen(std::string path, platform::Links links, const std::string& record)
      : path_(std::move(path)), links_(links), record_(record) {
    platform::Error error;
    const platform::FileStatus st = fileOps().statusOf(path_, links_, &error);
    if (!st.exists) {
      if (error.kind != platform::ErrorKind::NotFound) stop(error);
      return;
    }
    exists_ = true;
    regular_ = st.kind == platform::FileKind::Regular;
    size_ = st.size;
  }

  bool exists() const { return exists_; }

  bool holds(long long size, std::uint64_t sum) {
    if (!exists_ || !regular_ || size != size_) return false;
    if (!sum_) {
      platform::ReadResult r = fileOps().readWholeFile(path_, kMostInputBytes, links_);
      if (r.outcome == platform::ReadResult::Failed) stop(r.error);
      if (r.outcome != platform::ReadResult::Read) return false;
      sum_ = r.bytes.size() == static_cast<std::size_t>(size_) ? contentChecksum(r.bytes) : ~sum;
    }
    return *sum_ == sum;
  }

 private:
  // Anything but absence leaves the record and its files for a later run.
  [[noreturn]] void stop(const platform::Error& error) const {
    try {
      failRead(error, path_);
    } catch (const RunError& e) {
      throw RunError(e.failure(), e.file(), e.exitStatus(),
                     (e.detail().empty() ? "" : e.detail() + "; ") + "the interrupted update in " +
                         record_ + " was left as it is for a later run");
    }
  }

  std::string path_;
  platform::Links links_;
  const std::string& record_;
  bool exists_ = false, regular_ = false;
  long long size_ = 0;
  std::optional<std::uint64_t> sum_;
};

// What a file of the record holds, judged by content.
FileFound judge(const RecordEntry& e, const std::string& record) {
  FileFound f{e.given, e.temp, e.kept, e.beforeSize < 0};
  f.keptAsNight = !e.kept.empty() && isKeptNightPathOf(e.kept, e.given);
  Seen temp(e.temp, platform::Links::Keep, record);
  Seen target(e.target, platform::Links::Follow, record);
  f.tempThere = temp.exists();
  f.newWaits = temp.holds(e.newSize, e.newSum);
  if (!e.kept.empty()) {
    Seen kept(e.kept, platform::Links::Keep, record);
    f.keptWhole = kept.holds(e.beforeSize, e.beforeSum);
  }
  const bool isNew = target.holds(e.newSize, e.newSum);
  const bool isOld = e.beforeSize < 0 ? !target.exists() : target.holds(e.beforeSize, e.beforeSum);
  if (isNew && isOld) {
    f.holds = NightHeld::Both;
  } else if (isOld) {
    f.holds = NightHeld::Before;
  } else if (isNew) {
    f.holds = NightHeld::New;
  } else if (f.tempThere) {
    f.holds = NightHeld::PlayedBefore;  // a rename takes the temporary file's name
  } else if (f.keptWhole || (e.kept.empty() && e.beforeSize < 0)) {
    f.holds = NightHeld::PlayedNew;
  } else {
    // Its temporary file and kept version are both gone: deleted by hand, or
    // never on disk after a power cut.
    f.holds = NightHeld::PlayedUnknown;
  }
  return f;
}

void syncFoldersOfEntries(const std::vector<RecordEntry>& entries, const std::string& consequence) {
  std::vector<std::string> folders;
  for (const auto& e : entries) folders.push_back(splitPath(e.target).folder);
  syncFoldersOf(folders, consequence);
}

// The folders that hold the files of an update.
std::vector<std::string> foldersOf(const std::vector<PreparedFile>& prepared) {
  std::vector<std::string> folders;
  for (const auto& p : prepared) folders.push_back(splitPath(p.target()).folder);
  return folders;
}

void removeIfThere(const std::string& path) {
  if (path.empty()) return;
  fileOps().removeFile(path);
}

void removeRecord(const std::string& record) {
  const platform::Error error = fileOps().removeFile(record);
  if (error && error.kind != platform::ErrorKind::NotFound) {
    failDurable(error, record, "removal of the commit record", "");
  }
}

// The record's own name is never followed: a link there is not ours.
void refuseOddRecord(const std::string& record, const platform::FileStatus& st) {
  if (st.kind == platform::FileKind::Regular) return;
  throw RunError::accessError(
      record, kExitCantCreate,
      fileKindName(st.kind) +
          " where the commit record belongs; it is never followed or replaced: "
          "remove it, then run again");
}

// The record as this run finds it: unread when it is too large to be ours.
struct RecordRead {
  bool readable = false;
  std::vector<RecordEntry> entries;
};

RecordRead readRecord(const std::string& record, const platform::FileStatus& st) {
  RecordRead found;
  if (st.size <= static_cast<long long>(kMostRecordBytes)) {
    platform::ReadResult r =
        fileOps().readWholeFile(record, kMostRecordBytes, platform::Links::Keep);
    if (r.outcome == platform::ReadResult::Failed) failRead(r.error, record);
    found.readable = r.outcome == platform::ReadResult::Read && parseRecord(r.bytes, found.entries);
  }
  return found;
}

// What each file the record names holds; a record not ours is judged by its
// names alone, none of its files read.
FolderFound readFolder(const RecordRead& read, const std::string& record) {
  FolderFound found;
  if (!read.readable || !allOurs(read.entries)) {
    found.record = read.readable ? FolderFound::Foreign : FolderFound::Unreadable;
    for (const auto& e : read.entries) {
      found.files.push_back({e.given, e.temp, e.kept, e.beforeSize < 0, entryIsOurs(e)});
    }
    return found;
  }
  for (const auto& e : read.entries) found.files.push_back(judge(e, record));
  return found;
}

void removeLeftovers(const RecoveryPlan& plan, const std::vector<RecordEntry>& entries) {
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (plan.files[i].removeTemp) removeIfThere(entries[i].temp);
    if (plan.files[i].removeKept) removeIfThere(entries[i].kept);
  }
}

// Each file's place gets what the plan gives it.
void carryOutSteps(const RecoveryPlan& plan, const std::vector<RecordEntry>& entries,
                   std::vector<std::string>& putBack) {
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const RecordEntry& e = entries[i];
    switch (plan.files[i].step) {
      case FileStep::Leave:
        break;
      case FileStep::InstallNew:
        if (platform::Error failed = fileOps().renameOver(e.temp, e.target)) {
          failDurable(failed, e.given, "rename of its new version", "the next run tries again");
        }
        break;
      case FileStep::PutBackKept:
      case FileStep::RemoveMade: {
        const platform::Error failed = plan.files[i].step == FileStep::RemoveMade
                                           ? fileOps().removeFile(e.target)
                                           : fileOps().renameOver(e.kept, e.target);
        if (failed) {
          failDurable(failed, e.given, "putting back its version", "the next run tries again");
        }
        putBack.push_back(e.given);
        break;
      }
    }
  }
}

Recovery carryOut(const RecoveryPlan& plan, const std::vector<RecordEntry>& entries,
                  const std::string& record) {
  if (plan.action == RecoveryPlan::KeepForSysop) throw keptForSysop(plan, record);
  Recovery result{plan.action == RecoveryPlan::Finish     ? Recovery::Finished
                  : plan.action == RecoveryPlan::RollBack ? Recovery::RolledBack
                                                          : Recovery::Discarded,
                  plan.reason,
                  {}};
  if (!plan.recordIsOurs) {
    removeLeftovers(plan, entries);
    removeRecord(record);
    return result;
  }
  carryOutSteps(plan, entries, result.putBack);
  syncFoldersOfEntries(entries, plan.action == RecoveryPlan::Finish
                                    ? "the interrupted update was finished but may not be on disk"
                                    : "the interrupted update was undone but may not be on disk");
  removeRecord(record);
  removeLeftovers(plan, entries);
  return result;
}

// A record already there is one a stopped run left, judged on entering the
// folder; anything but a file there is refused.
void refuseRecordInTheWay(const std::string& recordPath) {
  platform::Error recordError;
  const platform::FileStatus found =
      fileOps().statusOf(recordPath, platform::Links::Keep, &recordError);
  if (found.exists) refuseOddRecord(recordPath, found);
  if (!found.exists && recordError.kind != platform::ErrorKind::NotFound) {
    failWrite(recordError, recordPath);
  }
}

// Prepare: each new version written beside its file, each old one kept
// (as a night of its own, with `night`).
std::vector<PreparedFile> prepare(const std::vector<FileContent>& files, const NightToKeep* night) {
  std::vector<PreparedFile> prepared;
  for (const auto& f : files) {
    prepared.push_back(writeTemporary(f));
    const PreparedFile& p = prepared.back();
    if (p.temp().empty()) {
      throw RunError::accessError(p.given(), kExitCantCreate,
                                  "a character device, not a regular file; it is never replaced");
    }
  }
  checkRenamable(prepared);
  if (!night) {
    keepOldVersions(prepared);
    return prepared;
  }
  makeKeptNightsFolder(*night);
  keepOldVersions(prepared,
                  [&](const PreparedFile& p) { return keptNightPath(*night, p.given()); });
  return prepared;
}

// What the record says of each file: its names and what it holds on either
// night.
std::string recordText(const std::vector<FileContent>& files,
                       const std::vector<PreparedFile>& prepared) {
  std::vector<RecordEntry> entries;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const PreparedFile& p = prepared[i];
    RecordEntry e{files[i].given,
                  p.target(),
                  p.temp(),
                  p.kept(),
                  static_cast<long long>(files[i].bytes.size()),
                  contentChecksum(files[i].bytes)};
    if (p.existed()) {
      const std::string old = p.read() ? std::string() : readFileExactly(p.target());
      e.beforeSize = p.read() ? static_cast<long long>(p.read()->bytes.size())
                              : static_cast<long long>(old.size());
      e.beforeSum = p.read() ? p.read()->checksum : contentChecksum(old);
    }
    entries.push_back(std::move(e));
  }
  return formatRecord(entries);
}

// Record: the record, the new files and any kept copies reach the disk
// together, so a record whose files did not all arrive is undone, never half
// carried out. Then the record takes its name; that name is returned.
std::string writeRecord(std::vector<PreparedFile>& prepared, const std::string& recordPath,
                        const std::string& text, const NightToKeep* night) {
  prepared.push_back(writeTemporary({recordPath, text}));
  syncTemporaries(prepared);
  // A record always finds its night whole.
  if (night) syncKeptNightsFolder(*night);
  installPrepared(prepared.back(), {});
  const std::string recordName = prepared.back().target();
  prepared.pop_back();
  return recordName;
}

// A failure handled before the renames are all made gives the update up.
void giveUp(std::vector<PreparedFile>& prepared, const std::string& recordName) {
  removeIfThere(recordName);
  for (auto& p : prepared) {
    p.takeBack();
    p.discard();
  }
}

void syncRecordFolder(const std::vector<PreparedFile>& prepared, const std::string& recordName) {
  if (std::any_of(prepared.begin(), prepared.end(), [&](const PreparedFile& p) {
        return splitPath(p.target()).folder == splitPath(recordName).folder;
      })) {
    return;
  }
  syncFoldersOf({splitPath(recordName).folder}, "nothing was changed");
}

// The point of no return: from here the files belong to the record, and
// whatever stops the run (a kill, a power cut, a failure) leaves them for the
// next run, which needs every one. The folders hold the record's names, and a
// save of the game's since it was read would be lost.
void passPointOfNoReturn(std::vector<PreparedFile>& prepared, const std::string& recordName,
                         const std::string& program) {
  for (auto& p : prepared) p.release();
  try {
    syncFoldersOf(foldersOf(prepared), "nothing was changed");
    syncRecordFolder(prepared, recordName);
    checkStillAsRead(prepared, program);
  } catch (const RunError&) {
    giveUp(prepared, recordName);
    throw;
  }
}

// Install: every new version renamed into place; a rename that fails puts
// back those already made.
void install(std::vector<PreparedFile>& prepared, const std::string& recordPath,
             const std::string& recordName, const std::string& program) {
  installAll(prepared, program,
             "the update is recorded in " + recordPath + " and the next run ends or undoes it",
             [&](bool putBack) {
               if (putBack) giveUp(prepared, recordName);
             });
}

// Retire: a failure of the sync leaves the record, and a next run finds every
// file in place and ends it. Once the renames are on disk the record is
// spent; one that comes back after a crash is only removed. A kept night
// stays.
void retire(std::vector<PreparedFile>& prepared, const std::string& recordName,
            const NightToKeep* night) {
  syncFoldersOf(foldersOf(prepared), "the update was applied but may not be on disk");
  removeRecord(recordName);
  if (!night) removeKeptVersions(prepared);
}

}  // namespace

void replaceFilesCommitted(const std::vector<FileContent>& files, const std::string& recordPath,
                           const std::string& program, const NightToKeep* night) {
  refuseRecordInTheWay(recordPath);
  std::vector<PreparedFile> prepared = prepare(files, night);
  const std::string recordName =
      writeRecord(prepared, recordPath, recordText(files, prepared), night);
  passPointOfNoReturn(prepared, recordName, program);
  install(prepared, recordPath, recordName, program);
  retire(prepared, recordName, night);
}

namespace {

// The record a stopped run left, and the plan for it; nothing when there is none.
struct RecordJudged {
  RecordRead read;
  RecoveryPlan plan;
};

std::optional<RecordJudged> judgeRecord(const std::string& recordPath) {
  platform::Error error;
  const platform::FileStatus st = fileOps().statusOf(recordPath, platform::Links::Keep, &error);
  if (!st.exists) {
    if (error.kind == platform::ErrorKind::NotFound) return std::nullopt;
    failRead(error, recordPath);
  }
  refuseOddRecord(recordPath, st);
  RecordRead read = readRecord(recordPath, st);
  RecoveryPlan plan = planRecovery(readFolder(read, recordPath));
  return RecordJudged{std::move(read), std::move(plan)};
}

}  // namespace

Recovery recoverInterruptedCommit(const std::string& recordPath) {
  const std::optional<RecordJudged> judged = judgeRecord(recordPath);
  if (!judged) return {};
  return carryOut(judged->plan, judged->read.entries, recordPath);
}

std::optional<RecoveryPlan> planInterruptedCommit(const std::string& recordPath) {
  std::optional<RecordJudged> judged = judgeRecord(recordPath);
  if (!judged) return std::nullopt;
  return std::move(judged->plan);
}

}  // namespace qx
