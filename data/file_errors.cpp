#include "data/file_errors.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "data/file_names.h"
#include "data/run_error.h"

namespace qx {

void failRead(int err, const std::string& path) {
  if (err == ENOENT) {
    const std::string folder = splitPath(path).folder;
    struct stat st;
    if (folder != "." && ::stat(folder.c_str(), &st) != 0) {
      throw RunError("Path not found", path, kExitNoInput);
    }
    throw RunError("File not found", path, kExitNoInput);
  }
  if (err == ENOTDIR || err == ELOOP) throw RunError("Path not found", path, kExitNoInput);
  if (err == EACCES || err == EPERM || err == EISDIR) {
    throw RunError("Path/File access error", path, kExitNoInput);
  }
  throw RunError("Device I/O error", path, kExitIoError, std::strerror(err));
}

void failWrite(int err, const std::string& path) {
  switch (err) {
    case ENOENT:
    case ENOTDIR:
    case ELOOP:
      throw RunError("Path not found", path, kExitCantCreate);
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
      throw RunError("Path/File access error", path, kExitCantCreate);
    case ENOSPC:
    case EDQUOT:
      throw RunError("Disk full", path, kExitIoError);
    case ENAMETOOLONG:
      throw RunError("Bad file name or number", path, kExitCantCreate);
    default:
      throw RunError("Device I/O error", path, kExitIoError, std::strerror(err));
  }
}

void failDurable(int err, const std::string& path, const std::string& what,
                 const std::string& consequence) {
  std::string detail = what + " failed: " + std::strerror(err);
  if (!consequence.empty()) detail += "; " + consequence;
  throw RunError(err == ENOSPC || err == EDQUOT ? "Disk full" : "Device I/O error", path,
                 kExitIoError, detail);
}

std::string fileKindName(unsigned mode) {
  switch (mode & S_IFMT) {
    case S_IFDIR:
      return "a folder";
    case S_IFIFO:
      return "a FIFO";
    case S_IFSOCK:
      return "a socket";
    case S_IFBLK:
      return "a block device";
    case S_IFCHR:
      return "a character device";
    case S_IFLNK:
      return "a link";
    default:
      return "not a regular file";
  }
}

}  // namespace qx
