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

// Where the file system takes no lock (NFS and SMB shares), a lock file made
// with an exclusive create stands in: it names the machine and the process,
// and counts as left over only when it names this machine and a process
// that is gone.
inline constexpr const char* kLockFile = "midnight.lock";

class FolderLock {
 public:
  enum class Kind { System, File };
  // Waits up to `waitMillis` while another run holds the folder, then fails
  // with "Game folder in use" (exit 75), having changed nothing. File takes
  // the lock file at once (what a share without locks gets).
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
};

}  // namespace qx
