#include "files/file_errors.h"

#include <cstdio>

#include "files/file_names.h"
#include "files/file_ops.h"
#include "game/run_error.h"

namespace qx {

using platform::ErrorKind;

std::string describeError(const platform::Error& error) {
  switch (error.kind) {
    case ErrorKind::Busy: {
      std::string text = "held by another program (the game, or a caller's download?)";
      if (error.heldSeconds > 0) text += " for " + std::to_string(error.heldSeconds) + " seconds";
      if (!error.text.empty()) text += ": " + error.text;
      return text;
    }
    case ErrorKind::MountPoint:
      return "a mount point: a file mounted there cannot be replaced";
    case ErrorKind::ReadOnly:
      return "the file is read-only";
    case ErrorKind::Unavailable:
      return error.text +
             ": a device this run cannot reach (a scheduled run has no console or terminal); NUL "
             "or /dev/null switches a page off";
    default:
      return error.text;
  }
}

void failRead(const platform::Error& error, const std::string& path) {
  switch (error.kind) {
    case ErrorKind::NotFound: {
      const std::string folder = splitPath(path).folder;
      if (folder != "." && !fileOps().statusOf(folder, platform::Links::Follow).exists) {
        throw RunError::pathNotFound(path, kExitNoInput);
      }
      // Where it was looked for: a scheduler's run starts in a folder of its own.
      throw RunError::fileNotFound(path, kExitNoInput,
                                   "looked for in " + platform::fullPath(folder));
    }
    case ErrorKind::PathNotFound:
      throw RunError::pathNotFound(path, kExitNoInput);
    case ErrorKind::AccessDenied:
      throw RunError::accessError(path, kExitNoInput);
    case ErrorKind::ReadOnly:
      throw RunError::accessError(path, kExitNoInput, describeError(error));
    case ErrorKind::Busy:  // held as a replacement would find it: the same words and status
    case ErrorKind::MountPoint:
      throw RunError::accessError(path, kExitCantCreate, describeError(error));
    case ErrorKind::NameTooLong:  // or a name the system refuses
      throw RunError::badFileName(path, kExitNoInput, error.text);
    default:
      throw RunError::deviceError(path, error.text);
  }
}

namespace {

// Who may write what: the file (or the folder a new file is made in), its
// owner and mode, and who the run is. Nothing where files have no owners.
std::string accessContext(const std::string& path) {
  platform::FileStatus st = fileOps().statusOf(path, platform::Links::Follow);
  std::string what = path;
  if (!st.exists) {
    what = platform::fullPath(splitPath(path).folder);
    st = fileOps().statusOf(what, platform::Links::Follow);
    if (!st.exists) return {};
    what = "making a file in " + what;
  } else if (st.kind == platform::FileKind::Folder) {
    what = "the folder " + platform::fullPath(path);
  }
  const std::string owner = platform::userName(st.owner);
  if (owner.empty()) return {};
  char mode[8];
  std::snprintf(mode, sizeof mode, "%04o", st.mode & 07777);
  const bool readOnly = st.kind == platform::FileKind::Regular && (st.mode & 0222) == 0;
  return "; " + what + (readOnly ? " (read-only)" : "") + ": owned by " + owner + ", mode " + mode +
         "; running as " + platform::userName(fileOps().currentUser());
}

}  // namespace

void failWrite(const platform::Error& error, const std::string& path, const std::string& refused) {
  switch (error.kind) {
    case ErrorKind::NotFound:
    case ErrorKind::PathNotFound:
      throw RunError::pathNotFound(path, kExitCantCreate);
    case ErrorKind::AccessDenied:
    case ErrorKind::ReadOnly:
      throw RunError::accessError(
          path, kExitCantCreate,
          describeError(error) + accessContext(refused.empty() ? path : refused));
    case ErrorKind::Busy:
    case ErrorKind::MountPoint:
    case ErrorKind::Unavailable:
      throw RunError::accessError(path, kExitCantCreate, describeError(error));
    case ErrorKind::DiskFull:
      throw RunError::diskFull(path);
    case ErrorKind::NameTooLong:
      throw RunError::badFileName(path, kExitCantCreate);
    default:
      throw RunError::deviceError(path, error.text);
  }
}

void failDurable(const platform::Error& error, const std::string& path, const std::string& what,
                 const std::string& consequence) {
  std::string detail = what + " failed: " + describeError(error);
  if (!consequence.empty()) detail += "; " + consequence;
  // Each cause in its own words: only a failure of the device itself is an
  // I/O error.
  switch (error.kind) {
    case ErrorKind::DiskFull:
      throw RunError::diskFull(path, detail);
    case ErrorKind::AccessDenied:
    case ErrorKind::ReadOnly:
    case ErrorKind::Busy:
    case ErrorKind::MountPoint:
      throw RunError::accessError(path, kExitCantCreate, detail);
    case ErrorKind::NotFound:
      throw RunError::fileNotFound(path, kExitCantCreate, detail);
    case ErrorKind::PathNotFound:
      throw RunError::pathNotFound(path, kExitCantCreate, detail);
    case ErrorKind::NameTooLong:
      throw RunError::badFileName(path, kExitCantCreate, detail);
    default:
      throw RunError::deviceError(path, detail);
  }
}

std::string fileKindName(platform::FileKind kind) {
  switch (kind) {
    case platform::FileKind::Folder:
      return "a folder";
    case platform::FileKind::Fifo:
      return "a FIFO";
    case platform::FileKind::Socket:
      return "a socket";
    case platform::FileKind::BlockDevice:
      return "a block device";
    case platform::FileKind::CharDevice:
      return "a character device";
    case platform::FileKind::Link:
      return "a link";
    case platform::FileKind::Regular:
      return "a file";  // where a folder belongs
    default:
      return "not a regular file";
  }
}

}  // namespace qx
