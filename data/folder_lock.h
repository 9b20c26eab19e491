#pragma once
// One advisory lock on the game folder, shared by MIDNIGHT and TALLYGEN only
// (the game does not take it), so two runs started together take turns
// instead of mixing their files.

#include <string>

#include "platform/platform.h"

namespace qx {

// Long enough for a run started a moment earlier to end: headless runs take
// milliseconds.
inline constexpr int kLockWaitMillis = 5000;

class FolderLock {
 public:
  // Waits up to `waitMillis` while another run holds the folder, then fails
  // with "Game folder in use" (exit 75), having changed nothing. A file
  // system without locks leaves the folder unlocked, as it always was.
  explicit FolderLock(const std::string& folder, int waitMillis = kLockWaitMillis);
  ~FolderLock();
  FolderLock(FolderLock&& other) noexcept;
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  FolderLock& operator=(FolderLock&&) = delete;

 private:
  platform::FileHandle handle_ = platform::kNoFile;
};

}  // namespace qx
