// The platform layer on Linux and other POSIX systems.

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/platform.h"
#include "platform/whole_file.h"

namespace qx::platform {

namespace {

ErrorKind kindOf(int err) {
  switch (err) {
    case 0:
      return ErrorKind::None;
    case ENOENT:
      return ErrorKind::NotFound;
    case ENOTDIR:
    case ELOOP:
      return ErrorKind::PathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
      return ErrorKind::AccessDenied;
    case ENOSPC:
    case EDQUOT:
      return ErrorKind::DiskFull;
    case ENAMETOOLONG:
      return ErrorKind::NameTooLong;
    case EEXIST:
      return ErrorKind::Exists;
    default:
      return ErrorKind::Other;
  }
}

Error errorFrom(int err) {
  return {kindOf(err), std::strerror(err)};
}

Error lastError() {
  return errorFrom(errno);
}

int fd(FileHandle file) {
  return static_cast<int>(file);
}

FileKind kindOfMode(mode_t mode) {
  switch (mode & S_IFMT) {
    case S_IFREG:
      return FileKind::Regular;
    case S_IFDIR:
      return FileKind::Folder;
    case S_IFLNK:
      return FileKind::Link;
    case S_IFCHR:
      return FileKind::CharDevice;
    case S_IFBLK:
      return FileKind::BlockDevice;
    case S_IFIFO:
      return FileKind::Fifo;
    case S_IFSOCK:
      return FileKind::Socket;
    default:
      return FileKind::Other;
  }
}

long long nanos(const timespec& t) {
  return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

FileStatus statusFrom(const struct stat& st) {
  FileStatus s;
  s.exists = true;
  s.kind = kindOfMode(st.st_mode);
  s.device = static_cast<std::uint64_t>(st.st_dev);
  s.fileId = static_cast<std::uint64_t>(st.st_ino);
  s.size = static_cast<long long>(st.st_size);
  s.modifiedNanos = nanos(st.st_mtim);
  s.changedNanos = nanos(st.st_ctim);
  s.owner = st.st_uid;
  s.group = st.st_gid;
  s.mode = st.st_mode & 07777;
  return s;
}

FileStatus failedStatus(Error* error) {
  if (error) *error = lastError();
  return {};
}

}  // namespace

Error errorOf(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::None:
      return {};
    case ErrorKind::NotFound:
      return errorFrom(ENOENT);
    case ErrorKind::PathNotFound:
      return errorFrom(ENOTDIR);
    case ErrorKind::AccessDenied:
      return errorFrom(EACCES);
    case ErrorKind::Busy:
      return {ErrorKind::Busy, std::strerror(EBUSY)};
    case ErrorKind::DiskFull:
      return errorFrom(ENOSPC);
    case ErrorKind::NameTooLong:
      return errorFrom(ENAMETOOLONG);
    case ErrorKind::Exists:
      return errorFrom(EEXIST);
    case ErrorKind::Other:
      break;
  }
  return errorFrom(EIO);
}

FileStatus statusOf(const std::string& path, Links links, Error* error) {
  struct stat st;
  const int failed =
      links == Links::Follow ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
  if (failed != 0) return failedStatus(error);
  return statusFrom(st);
}

FileStatus statusOf(FileHandle file, Error* error) {
  struct stat st;
  if (::fstat(fd(file), &st) != 0) return failedStatus(error);
  return statusFrom(st);
}

std::optional<std::string> readLink(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return std::nullopt;
  std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
  ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
  if (n < 0) return std::nullopt;
  target.resize(static_cast<std::size_t>(n));
  return target;
}

ReadResult readWholeFile(const std::string& path, std::size_t most) {
  ReadResult result;
  // Non-blocking, so that a FIFO in a file's place is refused rather than waited on.
  const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (file < 0) {
    result.error = lastError();
    return result;
  }
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{file};
  struct stat st;
  if (::fstat(file, &st) != 0) {
    result.error = lastError();
    return result;
  }
  if (S_ISDIR(st.st_mode)) {
    result.error = errorFrom(EISDIR);
    return result;
  }
  if (!S_ISREG(st.st_mode)) {
    result.outcome = ReadResult::NotRegular;
    result.kind = kindOfMode(st.st_mode);
    return result;
  }
  return readToEnd(static_cast<unsigned long long>(st.st_size), most,
                   [file](char* data, std::size_t room, Error& error) -> long {
                     for (;;) {
                       const ssize_t n = ::read(file, data, room);
                       if (n >= 0 || errno != EINTR) {
                         if (n < 0) error = lastError();
                         return static_cast<long>(n);
                       }
                     }
                   });
}

Error createNewFile(const std::string& path, unsigned mode, FileHandle& file) {
  const int opened = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                            static_cast<mode_t>(mode));
  file = opened;
  return opened < 0 ? lastError() : Error{};
}

Error openForWriting(const std::string& path, FileHandle& file) {
  const int opened = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  file = opened;
  return opened < 0 ? lastError() : Error{};
}

Written writeSome(FileHandle file, const char* data, std::size_t size) {
  for (;;) {
    const ssize_t n = ::write(fd(file), data, size);
    if (n >= 0) return {static_cast<std::size_t>(n), {}};
    if (errno != EINTR) return {0, lastError()};
  }
}

Error syncFile(FileHandle file) {
  return ::fsync(fd(file)) == 0 ? Error{} : lastError();
}

void startWriteBack(FileHandle file) {
  ::sync_file_range(fd(file), 0, 0, SYNC_FILE_RANGE_WRITE);
}

Error closeFile(FileHandle file) {
  return ::close(fd(file)) == 0 ? Error{} : lastError();
}

Error openFolder(const std::string& folder, FileHandle& handle) {
  const int opened = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  handle = opened;
  return opened < 0 ? lastError() : Error{};
}

Error keepOwnerAndMode(FileHandle file, const FileStatus& old) {
  if (::fchown(fd(file), old.owner, old.group) != 0) {
    [[maybe_unused]] int ignored = ::fchown(fd(file), static_cast<uid_t>(-1), old.group);
  }
  return ::fchmod(fd(file), old.mode & 07777) == 0 ? Error{} : lastError();
}

Error replaceFile(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str()) == 0 ? Error{} : lastError();
}

Error removeFile(const std::string& path) {
  return ::unlink(path.c_str()) == 0 ? Error{} : lastError();
}

Error checkWritable(const std::string& path) {
  return ::access(path.c_str(), W_OK) == 0 ? Error{} : lastError();
}

std::optional<std::vector<std::string>> listFolder(const std::string& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return std::nullopt;
  std::vector<std::string> names;
  // A listing cut short by an error is no listing: a name it missed would
  // look absent.
  for (;;) {
    errno = 0;
    dirent* entry = ::readdir(dir);
    if (!entry) break;
    names.emplace_back(entry->d_name);
  }
  const bool failed = errno != 0;
  ::closedir(dir);
  if (failed) return std::nullopt;
  return names;
}

std::size_t longestName(const std::string& folder) {
  const long most = ::pathconf(folder.c_str(), _PC_NAME_MAX);
  return most > 0 ? static_cast<std::size_t>(most) : 255;
}

std::string fullPath(const std::string& folder) {
  char full[PATH_MAX];
  return ::realpath(folder.c_str(), full) ? std::string(full) : folder;
}

Error tryLockFolder(const std::string& folder, FileHandle& held) {
  // The folder itself is locked: no file is added that the game would see.
  held = kNoFile;
  const int opened = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (opened < 0) return lastError();
  for (;;) {
    if (::flock(opened, LOCK_EX | LOCK_NB) == 0) break;
    if (errno == EINTR) continue;
    if (errno == EWOULDBLOCK) {
      ::close(opened);
      return {ErrorKind::Busy, std::strerror(EWOULDBLOCK)};
    }
    break;  // no locks here: run as before
  }
  held = opened;
  return {};
}

bool isSeparator(char c) {
  return c == '/';
}

char separator() {
  return '/';
}

std::size_t rootLength(std::string_view path) {
  return !path.empty() && path[0] == '/' ? 1 : 0;
}

LocalTime localTime(bool rounded) {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  time_t seconds = now.tv_sec;
  if (rounded && now.tv_nsec >= 500000000L) ++seconds;
  std::tm local{};
  ::localtime_r(&seconds, &local);
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
          local.tm_hour,        local.tm_min,     local.tm_sec};
}

void sleepMillis(int milliseconds) {
  if (milliseconds <= 0) return;
  timespec t{milliseconds / 1000, (milliseconds % 1000) * 1000000L};
  while (::nanosleep(&t, &t) != 0 && errno == EINTR) {
  }
}

long processId() {
  return static_cast<long>(::getpid());
}

std::vector<std::string> arguments(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

bool stdoutIsConsole() {
  return ::isatty(STDOUT_FILENO) == 1;
}

void clearConsole() {
  std::fputs("\x1b[H\x1b[2J", stdout);
}

}  // namespace qx::platform
