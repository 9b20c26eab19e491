#include "data/folder_lock.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>

#include "data/file_errors.h"
#include "data/run_error.h"

namespace qx {

namespace {

constexpr int kPollMillis = 20;

std::string shownFolder(const std::string& folder) {
  char full[PATH_MAX];
  return ::realpath(folder.c_str(), full) ? std::string(full) : folder;
}

}  // namespace

FolderLock::FolderLock(const std::string& folder, int waitMillis) {
  // The folder itself is locked: no file is added that the game would see.
  fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd_ < 0) failRead(errno, folder);
  for (int waited = 0;; waited += kPollMillis) {
    if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) return;
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) return;  // no locks here: run as before
    if (waited >= waitMillis) {
      ::close(fd_);
      fd_ = -1;
      throw RunError("Game folder in use", shownFolder(folder), kExitTempFail,
                     "another MIDNIGHT or TALLYGEN run did not end within " +
                         std::to_string(waitMillis / 1000) + " seconds; nothing was changed");
    }
    timespec pause{0, kPollMillis * 1000000L};
    ::nanosleep(&pause, nullptr);
  }
}

FolderLock::FolderLock(FolderLock&& other) noexcept : fd_(other.fd_) {
  other.fd_ = -1;
}

FolderLock::~FolderLock() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace qx
