#include "files/folder_lock.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

#include "files/file_errors.h"
#include "files/file_names.h"
#include "files/file_ops.h"
#include "game/run_error.h"
#include "platform/platform.h"

namespace qx {

namespace {
using platform::Error;
using platform::ErrorKind;
using platform::ReadResult;

constexpr int kPollMillis = 20;
constexpr std::size_t kMostLockBytes = 4096;
// A takeover that finds another run's takeover of the same lock left over
// takes that over in turn, this many deep at most.
constexpr int kDeepestTakeover = 3;
// How much later than its lock file's time a process must have started to be
// no run that wrote it: file times step by 2 seconds on FAT, and a process's
// start is known to a second.
constexpr long long kClockSlackNanos = 5'000'000'000LL;
constexpr const char* kBeingMade = ".~tmp";
constexpr const char* kBeingTaken = ".~take";

// What a lock file says of the run that made it. The first line has been
// "HOST PID" from the start; the lines after it name what was added since,
// and a lock file without them is judged by the rest.
struct LockOwner {
  std::string host;
  long pid = 0;
  std::string machine, boot, started;
};

std::string lockText(const LockOwner& o) {
  std::string text = o.host + " " + std::to_string(o.pid) + "\n";
  if (!o.machine.empty()) text += "machine " + o.machine + "\n";
  if (!o.boot.empty()) text += "boot " + o.boot + "\n";
  if (!o.started.empty()) text += "started " + o.started + "\n";
  return text;
}

// The line of `text` that starts at `at` (moved past it), without its
// line end; false once the text is used up.
bool nextLine(const std::string& text, std::size_t& at, std::string& line) {
  if (at >= text.size()) return false;
  const std::size_t end = std::min(text.find('\n', at), text.size());
  line.assign(text, at, end - at);
  at = end + 1;
  return true;
}

std::optional<LockOwner> parseLock(const std::string& text) {
  std::size_t at = 0;
  std::string line;
  if (!nextLine(text, at, line)) return std::nullopt;
  const std::size_t blank = line.find(' ');
  if (blank == 0 || blank == std::string::npos) return std::nullopt;
  const std::string pid = line.substr(blank + 1);
  if (pid.empty() || pid.size() > 10 || pid.find_first_not_of("0123456789") != std::string::npos) {
    return std::nullopt;
  }
  const long long number = std::stoll(pid);
  if (number <= 0 || number > 0x7fffffffLL) return std::nullopt;
  LockOwner o{line.substr(0, blank), static_cast<long>(number), {}, {}, {}};
  while (nextLine(text, at, line)) {
    const std::size_t b = line.find(' ');
    if (b == std::string::npos) continue;
    const std::string key = line.substr(0, b), value = line.substr(b + 1);
    if (key == "machine") o.machine = value;
    if (key == "boot") o.boot = value;
    if (key == "started") o.started = value;
  }
  return o;
}

LockOwner thisRun() {
  const platform::MachineMark m = fileOps().thisMachine();
  LockOwner o{m.host, platform::processId(), m.machine, m.boot, {}};
  if (auto stamp = fileOps().processStamp(o.pid)) o.started = std::move(*stamp);
  return o;
}

// A lock file as found: whether its run is proven gone, else who holds it
// and what the sysop may do, for the refusal.
struct Judgement {
  bool stale = false;
  std::string holder;
  std::string advice;
};

const Judgement kStale{true, {}, {}};

Judgement stands(const std::string& holder, const std::string& name,
                 const std::string& where = "on this folder") {
  return {false, holder, "once no MIDNIGHT or TALLYGEN runs " + where + ", remove " + name};
}

Judgement judge(const std::string& path, const ReadResult& r, const LockOwner& me) {
  const std::string name = platform::splitPath(path).name;
  if (r.outcome != ReadResult::Read) {
    const std::string why = r.outcome == ReadResult::Failed       ? r.error.text
                            : r.outcome == ReadResult::NotRegular ? fileKindName(r.kind)
                                                                  : "too large";
    return stands(name + " cannot be read (" + why + "), so its run is not known to have ended",
                  name);
  }
  const std::optional<LockOwner> o = parseLock(r.bytes);
  if (!o) {
    return stands(name +
                      " names no machine and process (empty, or not made by MIDNIGHT or "
                      "TALLYGEN)",
                  name);
  }
  const std::string process = "process " + std::to_string(o->pid);
  const bool sameMachine =
      !o->machine.empty() && !me.machine.empty() ? o->machine == me.machine : o->host == me.host;
  if (!sameMachine) {
    return stands(name + " is held by " + process + " of the machine " + o->host, name, "there");
  }
  if (!o->boot.empty() && !me.boot.empty() && o->boot != me.boot) return kStale;
  // This process is the only one with its number now: a lock with it that
  // this run did not write is of one gone.
  if (o->pid == me.pid) {
    return r.bytes != lockText(me) ? kStale : stands(name + " is held by this same process", name);
  }
  if (!fileOps().processAlive(o->pid)) return kStale;
  const std::optional<platform::ProcessStart> now = fileOps().processStart(o->pid);
  const Judgement held =
      stands(name + " is held by " + process + " of this machine, which still runs", name,
             "as " + process);
  if (!o->started.empty()) return now && now->stamp != o->started ? kStale : held;
  // The first form names no start: the process is another if it started
  // after the lock file was written.
  if (now) {
    const platform::FileStatus file = fileOps().statusOf(path, platform::Links::Keep);
    if (file.exists && now->nanos > file.modifiedNanos + kClockSlackNanos) return kStale;
  }
  return held;
}

Error createWith(const std::string& path, const std::string& text) {
  platform::FileHandle file = platform::kNoFile;
  if (Error e = fileOps().createNewFile(path, 0644, file)) return e;
  Error error = writeAll(file, text);
  const Error closed = fileOps().closeFile(file);
  if (!error) error = closed;
  if (error) fileOps().removeFile(path);
  return error;
}

// Makes `path` hold `text`, whole from the moment it has the name, and only
// where no file has it: written beside it, then linked. Exists: the name is
// taken. Busy: the file written beside it went meanwhile (a run clearing
// what stopped runs left); try again.
Error placeNew(const std::string& path, const std::string& text) {
  const std::string folder = platform::splitPath(path).folder;
  std::string temp;
  Error error;
  for (int attempt = 0; attempt < 4; ++attempt) {
    temp =
        platform::joinPath(folder, std::string(".") + kLockFile + "." + randomTag(6) + kBeingMade);
    error = createWith(temp, text);
    if (error.kind != ErrorKind::Exists) break;
  }
  if (error) return error;
  const Error linked = fileOps().linkFile(temp, path);
  fileOps().removeFile(temp);
  if (!linked || linked.kind == ErrorKind::Exists) return linked;
  if (linked.kind == ErrorKind::NotFound) return platform::errorOf(ErrorKind::Busy);
  // No hard links here (FAT, some shares): made in place, so a run stopped
  // between making and writing it leaves it empty, for the sysop to judge.
  return createWith(path, text);
}

std::string takeoverName(const std::string& path, const std::string& seen) {
  // Named for the file taken over as well as its content: a claim is taken
  // over under a name of its own.
  std::uint64_t hash = 14695981039346656037ULL;
  for (unsigned char c : platform::splitPath(path).name + "\n" + seen) {
    hash = (hash ^ c) * 1099511628211ULL;
  }
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex(16, '0');
  for (int i = 15; i >= 0; --i, hash >>= 4) hex[static_cast<std::size_t>(i)] = kDigits[hash & 15];
  return platform::joinPath(platform::splitPath(path).folder,
                            std::string(".") + kLockFile + "." + hex + kBeingTaken);
}

// Puts `mine` in the place of `path`, which held `seen` when that was judged
// stale. A run first makes the file named for the content it takes over,
// which only one run can, and replaces `path` only if it still holds that
// content: two runs never both take over one lock, and none replaces the
// lock another took over. A takeover left by a stopped run is taken over the
// same way. None: taken; Busy: another run holds or takes it (`standing`).
Error takeOver(const std::string& path, const std::string& seen, const std::string& mine,
               const LockOwner& me, int depth, Judgement& standing) {
  const std::string claim = takeoverName(path, seen);
  Error e = placeNew(claim, mine);
  if (e.kind == ErrorKind::Exists) {
    const ReadResult r = fileOps().readWholeFile(claim, kMostLockBytes, platform::Links::Keep);
    if (r.outcome == ReadResult::Failed && r.error.kind == ErrorKind::NotFound) {
      return platform::errorOf(ErrorKind::Busy);  // the other takeover ended
    }
    standing = judge(claim, r, me);
    if (!standing.stale) return platform::errorOf(ErrorKind::Busy);
    if (depth + 1 >= kDeepestTakeover) {
      standing = stands(platform::splitPath(claim).name +
                            " was left by runs stopped as they took " + "over " + kLockFile,
                        platform::splitPath(claim).name);
      return platform::errorOf(ErrorKind::Busy);
    }
    e = takeOver(claim, r.bytes, mine, me, depth + 1, standing);
  }
  if (e) return e;
  const ReadResult now = fileOps().readWholeFile(path, kMostLockBytes, platform::Links::Keep);
  if (now.outcome == ReadResult::Read && now.bytes == seen) {
    const Error renamed = fileOps().renameOver(claim, path);
    if (renamed) fileOps().removeFile(claim);
    return renamed;
  }
  fileOps().removeFile(claim);
  return platform::errorOf(ErrorKind::Busy);  // another run took it over first
}

struct Attempt {
  Error error;
  bool taken = false;
  Judgement standing;
};

Attempt tryLockFile(const std::string& path, const std::string& mine, const LockOwner& me) {
  Attempt a;
  a.standing = stands(std::string(kLockFile) + " is being made by another run", kLockFile);
  for (int attempt = 0; attempt < 3; ++attempt) {
    const Error placed = placeNew(path, mine);
    if (!placed) return {{}, true, {}};
    if (placed.kind == ErrorKind::Busy) continue;
    if (placed.kind != ErrorKind::Exists) return {placed, false, {}};
    const ReadResult r = fileOps().readWholeFile(path, kMostLockBytes, platform::Links::Keep);
    if (r.outcome == ReadResult::Failed && r.error.kind == ErrorKind::NotFound) continue;
    a.standing = judge(path, r, me);
    if (!a.standing.stale) return a;
    const Error taken = takeOver(path, r.bytes, mine, me, 0, a.standing);
    if (!taken) return {{}, true, {}};
    // Never a reason to go on unlocked, as a folder this user may not add to is.
    if (taken.kind == ErrorKind::AccessDenied) {
      a.standing =
          stands(std::string(kLockFile) + " is left by a run that is gone, but this user " +
                     "may not replace it (" + taken.text + ")",
                 kLockFile);
      return a;
    }
    if (taken.kind != ErrorKind::Busy) return {taken, false, {}};
    if (a.standing.stale) {
      a.standing = stands(std::string(kLockFile) +
                              " was left over and is being taken over by "
                              "another run",
                          kLockFile);
    }
    return a;
  }
  return a;
}

// What stopped runs left of their lock files: files made to become one, and
// takeovers begun. While this run holds the lock no other can need them.
void clearLeftOvers(const std::string& folder) {
  const std::string start = std::string(".") + kLockFile + ".";
  const auto endsWith = [](const std::string& name, const std::string& end) {
    return name.size() > end.size() && name.compare(name.size() - end.size(), end.size(), end) == 0;
  };
  for (const auto& name : folderNames(folder)) {
    if (name.rfind(start, 0) != 0) continue;
    if (endsWith(name, kBeingMade) || endsWith(name, kBeingTaken)) {
      fileOps().removeFile(platform::joinPath(folder, name));
    }
  }
}

}  // namespace

namespace {

// The lock comes before anything else a run does: a lock file that cannot be
// made (a full disk) stops the run with nothing changed.
[[noreturn]] void failLockFile(const Error& error, const std::string& lockFile) {
  try {
    failWrite(error, lockFile);
  } catch (const RunError& e) {
    throw RunError(e.failure(), e.file(), e.exitStatus(),
                   (e.detail().empty() ? "" : e.detail() + "; ") + "nothing was changed");
  }
}

}  // namespace

FolderLock::FolderLock(const std::string& folder, int waitMillis, Kind kind,
                       const std::function<void()>& onWait) {
  const std::string lockFile = platform::joinPath(folder, kLockFile);
  const LockOwner me = thisRun();
  const std::string mine = lockText(me);
  std::optional<Judgement> standing;  // the lock file's, when it was what stood
  for (int waited = 0;; waited += kPollMillis) {
    platform::FileHandle held = platform::kNoFile;
    Error error;
    if (kind == Kind::System) error = fileOps().tryLockFolder(folder, held);
    if (!error) {
      const Attempt a = tryLockFile(lockFile, mine, me);
      if (a.taken || a.error.kind == ErrorKind::AccessDenied) {
        handle_ = held;
        // A folder this user may not add to is one this run writes nothing in.
        if (!a.taken) return;
        lockFile_ = lockFile;
        mine_ = mine;
        clearLeftOvers(folder);
        return;
      }
      // Let go while waiting, so that every run waiting is told of the lock file.
      if (held != platform::kNoFile) fileOps().closeFile(held);
      if (a.error) failLockFile(a.error, lockFile);
      standing = a.standing;
    } else {
      if (error.kind != ErrorKind::Busy) failRead(error, folder);
      standing.reset();
    }
    if (waited == 0 && onWait) onWait();
    if (waited >= waitMillis) {
      const std::string seconds = std::to_string(waitMillis / 1000) + " seconds";
      if (!standing) {
        throw RunError("Game folder in use", platform::fullPath(folder), kExitTempFail,
                       "another MIDNIGHT or TALLYGEN run did not end within " + seconds +
                           "; nothing was changed");
      }
      throw RunError("Game folder in use",
                     platform::joinPath(platform::fullPath(folder), kLockFile), kExitTempFail,
                     standing->holder + ", for " + seconds + " now: " + standing->advice +
                         "; nothing was changed");
    }
    platform::sleepMillis(kPollMillis);
  }
}

LockFileSeen lookAtLockFile(const std::string& folder) {
  const std::string lockFile = platform::joinPath(folder, kLockFile);
  const ReadResult r = fileOps().readWholeFile(lockFile, kMostLockBytes, platform::Links::Keep);
  if (r.outcome == ReadResult::Failed && r.error.kind == ErrorKind::NotFound) return {};
  const Judgement seen = judge(lockFile, r, thisRun());
  if (seen.stale) return {LockFileSeen::Stale, {}, {}};
  return {LockFileSeen::Stands, seen.holder, seen.advice};
}

FolderLock::FolderLock(FolderLock&& other) noexcept
    : handle_(other.handle_), lockFile_(std::move(other.lockFile_)), mine_(std::move(other.mine_)) {
  other.handle_ = platform::kNoFile;
  other.lockFile_.clear();
}

FolderLock::~FolderLock() {
  if (!lockFile_.empty()) {
    // Only while it is still this run's: a lock file is never removed for another.
    const ReadResult r = fileOps().readWholeFile(lockFile_, kMostLockBytes, platform::Links::Keep);
    if (r.outcome == ReadResult::Read && r.bytes == mine_) fileOps().removeFile(lockFile_);
  }
  if (handle_ != platform::kNoFile) fileOps().closeFile(handle_);
}

}  // namespace qx
