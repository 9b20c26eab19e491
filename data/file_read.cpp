#include "data/file_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "data/file_errors.h"
#include "data/file_names.h"
#include "data/run_error.h"

namespace qx {

namespace {

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

[[noreturn]] void tooLarge(const std::string& path) {
  throw RunError(
      "File too large", path, kExitDataError,
      "over " + std::to_string(kMostInputBytes >> 20) + " MiB; no game file is so large");
}

std::string readAt(const std::string& resolved, const std::string& path) {
  // Non-blocking, so that a FIFO in a file's place is refused rather than waited on.
  Descriptor fd(::open(resolved.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (fd.get() < 0) failRead(errno, path);
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) failRead(errno, path);
  if (S_ISDIR(st.st_mode)) failRead(EISDIR, path);
  if (!S_ISREG(st.st_mode)) {
    throw RunError("Path/File access error", path, kExitNoInput,
                   fileKindName(st.st_mode) + ", not a regular file");
  }
  if (static_cast<unsigned long long>(st.st_size) > kMostInputBytes) tooLarge(path);
  // One byte more than the size, so the end is seen without growing; a file
  // that grows while it is read is read on, up to the limit.
  std::string bytes(static_cast<std::size_t>(st.st_size) + 1, '\0');
  std::size_t done = 0;
  for (;;) {
    if (done == bytes.size()) {
      if (done > kMostInputBytes) tooLarge(path);
      bytes.resize(std::min(bytes.size() * 2, kMostInputBytes + 1));
    }
    ssize_t n = ::read(fd.get(), bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      failRead(errno, path);
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  bytes.resize(done);
  return bytes;
}
}  // namespace

bool fileExists(const std::string& path) {
  struct stat st;
  return ::lstat(resolvePath(path).c_str(), &st) == 0;
}

std::string readFile(const std::string& path) {
  if (path.empty()) throw RunError("Bad file name or number", path, kExitNoInput);
  return readAt(resolvePath(path), path);
}

std::string readFileExactly(const std::string& path) {
  if (path.empty()) throw RunError("Bad file name or number", path, kExitNoInput);
  return readAt(path, path);
}

}  // namespace qx
