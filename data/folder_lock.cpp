#include "data/folder_lock.h"

#include "data/file_errors.h"
#include "data/run_error.h"
#include "platform/platform.h"

namespace qx {

namespace {
constexpr int kPollMillis = 20;
}  // namespace

FolderLock::FolderLock(const std::string& folder, int waitMillis) {
  for (int waited = 0;; waited += kPollMillis) {
    platform::FileHandle held = platform::kNoFile;
    const platform::Error error = platform::tryLockFolder(folder, held);
    if (!error) {
      handle_ = held;
      return;
    }
    if (error.kind != platform::ErrorKind::Busy) failRead(error, folder);
    if (waited >= waitMillis) {
      throw RunError("Game folder in use", platform::fullPath(folder), kExitTempFail,
                     "another MIDNIGHT or TALLYGEN run did not end within " +
                         std::to_string(waitMillis / 1000) + " seconds; nothing was changed");
    }
    platform::sleepMillis(kPollMillis);
  }
}

FolderLock::FolderLock(FolderLock&& other) noexcept : handle_(other.handle_) {
  other.handle_ = platform::kNoFile;
}

FolderLock::~FolderLock() {
  if (handle_ != platform::kNoFile) platform::closeFile(handle_);
}

}  // namespace qx
