/*
 * Holds a folder for one run at a time, through a lock of the system or, where that gives no
 * handle, through a file that names its owner. The constructor polls while the lock is busy and
 * throws when the wait is over; where it may not create the lock file it returns holding nothing.
 * The destructor gives back what was taken. A lock file whose process on this machine is gone is
 * removed and made anew.
 */
#include "data/folder_lock.h"

#include <exception>
#include <string>

#include "data/file_errors.h"
#include "data/file_ops.h"
#include "data/run_error.h"
#include "platform/platform.h"

namespace qx {

namespace {
constexpr int kPollMillis = 20;

std::string lockOwner() {
  return platform::hostName() + " " + std::to_string(platform::processId()) + "\n";
}

// Left by a run of this machine that is gone (killed, or the machine
// restarted): only then may it be taken over.
bool leftOver(const std::string& path) {
  const platform::ReadResult r = fileOps().readWhole(path, 4096, platform::Links::Keep);
  if (r.outcome != platform::ReadResult::Read) return false;
  // For "box 4312" the blank is at 3: "box" must be this host, as a process id means nothing on
  // another one, and stol reads 4312 and stops at the newline.
  const std::size_t blank = r.bytes.find(' ');
  if (blank == std::string::npos || r.bytes.substr(0, blank) != platform::hostName()) return false;
  long pid = 0;
  try {
    pid = std::stol(r.bytes.substr(blank + 1));
  } catch (const std::exception&) {
    return false;
  }
  return pid > 0 && pid != platform::processId() && !platform::processAlive(pid);
}

// Busy while another run's lock file stands; None once this run's is made.
platform::Error tryLockFile(const std::string& path) {
  // The second turn follows the removal of a left-over lock; if another run makes its own first,
  // the answer is Busy and the constructor polls on.
  for (int attempt = 0; attempt < 2; ++attempt) {
    platform::FileHandle file = platform::kNoFile;
    platform::Error error = fileOps().createNew(path, 0644, file);
    if (!error) {
      const std::string owner = lockOwner();
      const platform::Written w = fileOps().write(file, owner.data(), owner.size());
      fileOps().close(file);
      // A lock file without its owner could never pass leftOver and would block later runs.
      if (w.error) {
        fileOps().remove(path);
        return w.error;
      }
      return {};
    }
    if (error.kind != platform::ErrorKind::Exists) return error;
    if (!leftOver(path)) return platform::errorOf(platform::ErrorKind::Busy);
    fileOps().remove(path);
  }
  return platform::errorOf(platform::ErrorKind::Busy);
}

}  // namespace

FolderLock::FolderLock(const std::string& folder, int waitMillis, Kind kind,
                       const std::function<void()>& onWait) {
  const std::string lockFile = platform::joinPath(folder, kLockFile);
  for (int waited = 0;; waited += kPollMillis) {
    platform::FileHandle held = platform::kNoFile;
    platform::Error error;
    if (kind == Kind::System) error = fileOps().tryLockFolder(folder, held);
    if (!error && held == platform::kNoFile) {
      // Later turns go straight to the lock file.
      kind = Kind::File;
      error = tryLockFile(lockFile);
      if (!error) {
        lockFile_ = lockFile;
        return;
      }
      // A folder this user may not add to is one this run writes nothing in.
      if (error.kind == platform::ErrorKind::AccessDenied) return;
      if (error.kind != platform::ErrorKind::Busy) failWrite(error, lockFile);
    }
    if (!error) {
      handle_ = held;
      return;
    }
    if (error.kind != platform::ErrorKind::Busy) failRead(error, folder);
    if (waited == 0 && onWait) onWait();
    // With waitMillis 50 the lock is tried at 0, 20, 40 and 60, then given up; with 0 it is tried
    // once.
    if (waited >= waitMillis) {
      throw RunError("Game folder in use", platform::fullPath(folder), kExitTempFail,
                     "another MIDNIGHT or TALLYGEN run did not end within " +
                         std::to_string(waitMillis / 1000) + " seconds; nothing was changed");
    }
    platform::sleepMillis(kPollMillis);
  }
}

FolderLock::FolderLock(FolderLock&& other) noexcept
    : handle_(other.handle_), lockFile_(std::move(other.lockFile_)) {
  other.handle_ = platform::kNoFile;
  other.lockFile_.clear();
}

FolderLock::~FolderLock() {
  if (handle_ != platform::kNoFile) fileOps().close(handle_);
  if (!lockFile_.empty()) fileOps().remove(lockFile_);
}

}  // namespace qx
