#pragma once
// One advisory lock on the game folder, shared by MIDNIGHT and TALLYGEN only
// (the game does not take it), so two runs started together take turns
// instead of mixing their files.

#include <functional>
#include <string>

#include "platform/platform.h"

namespace qx {

// Long enough for a run started a moment earlier to end: headless runs take
// milliseconds.
inline constexpr int kLockWaitMillis = 5000;

// The lock file: every run makes it, beside the system's lock where that
// works, so a run whose system lock fails (a share mounted two ways, NFS
// without locks) still sees a run whose lock worked. It is made whole in one
// step and names the machine, its boot and the process with its start; it is
// taken over only when that proves its run gone (another boot, no such
// process, or the number now a process started after it), else it stands.
inline constexpr const char* kLockFile = "midnight.lock";

// The lock file as a run would find it, looked at without taking anything:
// none, one whose run is proven gone (a run takes it over), or one that
// stands, with its holder and what the sysop may do, as the refusal words them.
struct LockFileSeen {
  enum State { None, Stale, Stands } state = None;
  std::string holder;
  std::string advice;
};
LockFileSeen lookAtLockFile(const std::string& folder);

class FolderLock {
 public:
  enum class Kind { System, File };
  // Waits up to `waitMillis` while another run holds the folder, then fails
  // with "Game folder in use" (exit 75), having changed nothing; a lock file
  // that stands is named with its holder and what the sysop may do. File
  // takes the lock file alone (what a share without locks gets).
  // `onWait` is told once when the wait begins, so a console can say so.
  explicit FolderLock(const std::string& folder, int waitMillis = kLockWaitMillis,
                      Kind kind = Kind::System, const std::function<void()>& onWait = {});
  ~FolderLock();
  FolderLock(FolderLock&& other) noexcept;
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  FolderLock& operator=(FolderLock&&) = delete;

 private:
  platform::FileHandle handle_ = platform::kNoFile;
  std::string lockFile_;  // made by this run, removed when it ends
  std::string mine_;      // what this run wrote in it
};

}  // namespace qx
