#pragma once
// File access shared by both programs: names matched without regard to case,
// whole-file reads, and replacement that never leaves a half-written file.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace qx {

// The system calls a replacement makes, so that tests can make one fail.
class FileOps {
 public:
  virtual ~FileOps() = default;
  virtual long write(int fd, const char* data, std::size_t size);
  virtual int fsync(int fd);
  virtual int rename(const char* from, const char* to);
};
FileOps& systemFileOps();

// The path with every part matched without regard to case, folder by folder:
// an exact name wins, else the one name that matches ignoring case; two or
// more such names is a RunError naming them. Parts that match nothing stay as
// given (a new file gets the name as given).
std::string resolvePath(const std::string& path);

bool fileExists(const std::string& path);

// The whole file; "File not found", "Path not found" or
// "Path/File access error" with `path` when it cannot be read.
std::string readFile(const std::string& path);

// Replaces the file with `bytes` only once they are all on disk: a temporary
// file beside it is written, flushed and synced, renamed over the old one, and
// the folder synced. On failure the old file is untouched and no temporary
// file is left; the RunError carries "Path not found", "Path/File access
// error", "Bad file name or number" or "Disk full".
// Relaxed skips the syncs, for content that a later run makes again whole
// when a crash loses it; the replacement is still all or nothing.
enum class Durability { Synced, Relaxed };
void replaceFile(const std::string& path, std::string_view bytes, FileOps& ops = systemFileOps(),
                 Durability durability = Durability::Synced);

struct FileContent {
  std::string path;
  std::string bytes;
};

// Several files: all are prepared as synced temporary files first, then
// renamed in order; a failure while preparing leaves every file untouched.
void replaceFiles(const std::vector<FileContent>& files, FileOps& ops = systemFileOps());

// As replaceFiles, for files of the current folder, but the renames are
// announced by a synced commit record so
// that an interrupted set of renames can be finished by the next run.
void replaceFilesCommitted(const std::vector<FileContent>& files, const std::string& recordPath,
                           FileOps& ops = systemFileOps());

// Finishes the renames of a commit record left by an interrupted run and
// removes the record. Returns true when there was one.
bool finishInterruptedReplace(const std::string& recordPath);

// Fails as a replacement of `path` would for want of permission or a folder,
// without writing anything.
void checkReplaceable(const std::string& path);

// Removes the temporary files that a killed run may have left for `paths`.
void removeStrayTemporaries(const std::vector<std::string>& paths);

// The name of the temporary file that replaces `resolvedPath`.
std::string temporaryPathFor(const std::string& resolvedPath);

}  // namespace qx
