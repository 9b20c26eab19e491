#pragma once
// Whole-file replacement: the new bytes go to a temporary file beside the
// file they replace, are synced, and only then take its name, so a crash or a
// full disk never leaves half a file. A replaced file keeps its owner, group
// and mode; a link stays a link and the file it names is replaced in its own
// folder; a character device is written in place; anything else that is not
// a regular file is never replaced.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace qx {

// The system calls whose failure a replacement must handle, so that tests can
// make each one fail in turn.
class FileOps {
 public:
  virtual ~FileOps() = default;
  virtual platform::Written write(platform::FileHandle file, const char* data, std::size_t size);
  virtual platform::Error fsync(platform::FileHandle file);  // files and folders alike
  virtual platform::Error rename(const std::string& from, const std::string& to);
  // Starts writing a file's data to the device without waiting for it, so the
  // syncs of several files overlap; only a hint, its failure is the sync's.
  virtual void startWriteBack(platform::FileHandle file);
};
FileOps& systemFileOps();

struct FileContent {
  std::string path;
  std::string bytes;
};

// Enough of a file to tell later whether it is still the same file.
struct FileState {
  bool exists = false;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  long long size = 0;
  long long modifiedNanos = 0;
  long long changedNanos = 0;
  bool operator==(const FileState&) const = default;
};
FileState fileStateOf(const std::string& path);  // the path as given, no link followed

// A replacement made ready: the complete temporary file, not yet in place.
struct PreparedFile {
  std::string shown;   // the name as given, for messages
  std::string target;  // the file replaced: case matched, links followed
  std::string temp;    // empty for a character device, written in place
  std::string deviceBytes;
  FileState before;                             // the target as it was found
  FileState temporary;                          // the temporary file as written
  platform::FileHandle fd = platform::kNoFile;  // open while it awaits its sync
};

enum class Durability { Synced, Relaxed };

// Writes the temporary file for `path` and leaves it open for its sync. On
// failure nothing is left behind and the target is untouched; the RunError
// carries "Path not found", "Path/File access error", "Bad file name or
// number", "Disk full" or "Device I/O error" with `path`.
PreparedFile writeTemporary(const std::string& path, std::string_view bytes, FileOps& ops);

// Starts the write-back of every open temporary file before waiting for any,
// then syncs and closes each. A failure discards them all.
void syncTemporaries(std::vector<PreparedFile>& prepared, FileOps& ops);

void discardPrepared(std::vector<PreparedFile>& prepared);

// Syncs each folder that holds a prepared file once; a failure is exit 74
// with `consequence` in its text.
void syncFoldersOf(const std::vector<PreparedFile>& prepared, FileOps& ops,
                   const std::string& consequence);

// Puts one prepared file in place.
void installPrepared(const PreparedFile& prepared, FileOps& ops, const std::string& consequence);

// Replaces the file with `bytes`; the folder is synced after the rename
// unless Relaxed, for content that a later run makes again whole when a
// crash loses it.
void replaceFile(const std::string& path, std::string_view bytes, FileOps& ops = systemFileOps(),
                 Durability durability = Durability::Synced);

// Several files: all are prepared first, then put in place in order, so a
// failure while preparing leaves every file untouched.
void replaceFiles(const std::vector<FileContent>& files, FileOps& ops = systemFileOps());

// Fails as a replacement of `path` would for want of permission, a folder,
// or a target that is not a regular file, without writing anything.
void checkReplaceable(const std::string& path);

// The temporary names a replacement of `name` in `folder` uses: the name
// shortened where needed so that it fits wherever `name` fits.
bool isTemporaryNameOf(const std::string& entry, const std::string& folder,
                       const std::string& name);

// Removes what killed runs left as temporary files of `names` in `folder`.
void removeStaleTemporaries(const std::string& folder, const std::vector<std::string>& names);

// A 64-bit checksum of the bytes: what a commit record proves content with.
std::uint64_t contentChecksum(std::string_view bytes);

}  // namespace qx
