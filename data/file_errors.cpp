#include "data/file_errors.h"

#include <cstdio>

#include "data/file_names.h"
#include "data/file_ops.h"
#include "data/run_error.h"

namespace qx {

using platform::ErrorKind;

void failRead(const platform::Error& error, const std::string& path) {
  switch (error.kind) {
    case ErrorKind::NotFound: {
      const std::string folder = splitPath(path).folder;
      if (folder != "." && !fileOps().status(folder, platform::Links::Follow).exists) {
        throw RunError("Path not found", path, kExitNoInput);
      }
      // Where it was looked for: a scheduler's run starts in a folder of its own.
      throw RunError("File not found", path, kExitNoInput,
                     "looked for in " + platform::fullPath(folder));
    }
    case ErrorKind::PathNotFound:
      throw RunError("Path not found", path, kExitNoInput);
    case ErrorKind::AccessDenied:
      throw RunError("Path/File access error", path, kExitNoInput);
    case ErrorKind::Busy:  // held as a replacement would find it: the same words and status
      throw RunError("Path/File access error", path, kExitCantCreate,
                     "held by another program (the game, or a caller's download?): " + error.text);
    case ErrorKind::NameTooLong:  // or a name the system refuses
      throw RunError("Bad file name or number", path, kExitNoInput, error.text);
    default:
      throw RunError("Device I/O error", path, kExitIoError, error.text);
  }
}

namespace {

// Who may write what: the file (or the folder a new file is made in), its
// owner and mode, and who the run is. Nothing where files have no owners.
std::string accessContext(const std::string& path) {
  // Links are followed, so the owner and mode shown are those of the file reached, not of the
  // link.
  platform::FileStatus st = fileOps().status(path, platform::Links::Follow);
  std::string what = path;
  // With no file yet, the right to make one belongs to the folder, so the folder's owner and mode
  // are the ones reported. If that is missing too there is nothing to add.
  if (!st.exists) {
    what = platform::fullPath(splitPath(path).folder);
    st = fileOps().status(what, platform::Links::Follow);
    if (!st.exists) return {};
    what = "making a file in " + what;
  } else if (st.kind == platform::FileKind::Folder) {
    what = "the folder " + platform::fullPath(path);
  }
  const std::string owner = platform::userName(st.owner);
  // An empty owner name means there is no owner to report, and the whole addition is dropped.
  if (owner.empty()) return {};
  char mode[8];
  // The mask leaves at most four octal digits, which fit the buffer with their end mark; a mode of
  // 0644 prints as "0644".
  std::snprintf(mode, sizeof mode, "%04o", st.mode & 07777);
  // Read-only here means that none of owner, group and others may write: 0444 counts, 0644 does
  // not, since 0644 & 0222 leaves 0200.
  const bool readOnly = st.kind == platform::FileKind::Regular && (st.mode & 0222) == 0;
  return "; " + what + (readOnly ? " (read-only)" : "") + ": owned by " + owner + ", mode " + mode +
         "; running as " + platform::userName(platform::currentUser());
}

}  // namespace

void failWrite(const platform::Error& error, const std::string& path, const std::string& refused) {
  switch (error.kind) {
    case ErrorKind::NotFound:
    case ErrorKind::PathNotFound:
      throw RunError("Path not found", path, kExitCantCreate);
    case ErrorKind::AccessDenied:
      throw RunError("Path/File access error", path, kExitCantCreate,
                     error.text + accessContext(refused.empty() ? path : refused));
    case ErrorKind::Busy:
      throw RunError("Path/File access error", path, kExitCantCreate, error.text);
    case ErrorKind::DiskFull:
      throw RunError("Disk full", path, kExitIoError);
    case ErrorKind::NameTooLong:
      throw RunError("Bad file name or number", path, kExitCantCreate);
    default:
      throw RunError("Device I/O error", path, kExitIoError, error.text);
  }
}

void failDurable(const platform::Error& error, const std::string& path, const std::string& what,
                 const std::string& consequence) {
  std::string detail = what + " failed: " + error.text;
  if (!consequence.empty()) detail += "; " + consequence;
  // Each cause in its own words: only a failure of the device itself is an
  // I/O error.
  switch (error.kind) {
    case ErrorKind::DiskFull:
      throw RunError("Disk full", path, kExitIoError, detail);
    case ErrorKind::AccessDenied:
    case ErrorKind::Busy:
      throw RunError("Path/File access error", path, kExitCantCreate, detail);
    case ErrorKind::NotFound:
      throw RunError("File not found", path, kExitCantCreate, detail);
    case ErrorKind::PathNotFound:
      throw RunError("Path not found", path, kExitCantCreate, detail);
    case ErrorKind::NameTooLong:
      throw RunError("Bad file name or number", path, kExitCantCreate, detail);
    default:
      throw RunError("Device I/O error", path, kExitIoError, detail);
  }
}

// Meant for files already known not to be regular: a regular one would also fall to the default
// text.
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
    default:
      return "not a regular file";
  }
}

}  // namespace qx
