#pragma once
// Whole-file replacement: the new bytes go to a temporary file beside the
// file they replace, are synced, and only then take its name, so a crash or a
// full disk never leaves half a file. A replaced file keeps its owner, group,
// mode and extended attributes; a link stays a link and the file it names is
// replaced in its own folder; a character device is written in place;
// anything else that is not a regular file is never replaced.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "files/file_ops.h"
#include "files/file_read.h"
#include "platform/platform.h"

namespace qx {

struct FileContent {
  std::string given;  // the name as given: a bare name, a path, a link
  std::string bytes;
  // What the run read of the file it replaces: the file must still be that
  // just before it is replaced, or the run stops having changed nothing.
  const FileRead* read = nullptr;
  // The calls for this file when not those in force: a page written as the user
  // who named it.
  FileOps* ops = nullptr;
};

enum class Durability { Synced, Relaxed };

// A replacement made ready: the complete temporary file, not yet in place.
// It removes its temporary file (and the kept old version) when it goes,
// unless it was installed, or released to a commit record that needs them.
// Only writeTemporary makes one, and only the steps below change it.
class PreparedFile {
 public:
  ~PreparedFile();
  PreparedFile(PreparedFile&& other) noexcept;
  PreparedFile& operator=(PreparedFile&& other) noexcept;
  PreparedFile(const PreparedFile&) = delete;
  PreparedFile& operator=(const PreparedFile&) = delete;

  const std::string& given() const { return given_; }    // the name as given, for messages
  const std::string& target() const { return target_; }  // case matched, links followed
  const std::string& temp() const { return temp_; }      // empty for a device, written in place
  // The replaced version, once kept: a kept night's copy by the name it
  // takes once it is synced.
  const std::string& kept() const { return keptAs_.empty() ? kept_ : keptAs_; }
  bool existed() const { return before_.exists; }  // the target was there
  const FileRead* read() const { return read_; }   // what the run read of it, if it did
  // Its own calls (FileContent::ops), else those in force.
  FileOps& calls() const;

  // Leaves its files to a commit record that needs them; takeBack() makes
  // them its own again.
  void release() { released_ = true; }
  void takeBack() { released_ = false; }

  // Closes what is open and removes the temporary file and the kept version
  // that are still this object's.
  void discard();

 private:
  PreparedFile() = default;

  friend PreparedFile writeTemporary(const FileContent& file);
  friend void checkRenamable(const std::vector<PreparedFile>& prepared);
  friend void keepOldVersions(std::vector<PreparedFile>& prepared,
                              const std::function<std::string(const PreparedFile&)>& keptAt);
  friend void syncTemporaries(std::vector<PreparedFile>& prepared);
  friend void checkStillAsRead(const std::vector<PreparedFile>& prepared,
                               const std::string& program);
  friend void installPrepared(PreparedFile& prepared, const std::string& consequence);
  friend void installAll(std::vector<PreparedFile>& prepared, const std::string& program,
                         const std::string& ifNotPutBack,
                         const std::function<void(bool putBack)>& onFailure);
  friend void removeKeptVersions(std::vector<PreparedFile>& prepared);
  friend void replaceFile(const std::string& path, std::string_view bytes, Durability durability,
                          const FileRead* read, const std::string& program);

  // Gives an installed target its kept version back, or removes it when it
  // was not there before; false when that cannot be done.
  bool putBack();

  std::string given_;
  std::string target_;
  std::string temp_;
  std::string kept_;
  // A kept night's copy is written under a temporary name in its folder and
  // takes this one once synced, so no kill leaves a cut-off copy that reads
  // as a kept night.
  std::string keptAs_;
  std::string deviceBytes_;
  FileState before_;  // the target as it was found
  const FileRead* read_ = nullptr;
  FileOps* ops_ = nullptr;
  platform::FileHandle handle_ = platform::kNoFile;      // open while it awaits its sync
  platform::FileHandle keptHandle_ = platform::kNoFile;  // a kept copy awaiting its sync
  bool installed_ = false;                               // the temporary file has the target's name
  bool released_ = false;                                // its files are left for a record
};

// Writes the temporary file for `file` (through its own calls, if it has
// them) and leaves it open for its sync. On failure nothing is left behind
// and the target is untouched; the RunError carries "Path not found",
// "Path/File access error", "Bad file name or number", "Disk full" or
// "Device I/O error" with the name as given.
PreparedFile writeTemporary(const FileContent& file);

// Refuses, before anything has changed, a target that cannot be renamed over
// (a mount point, a file another program holds).
void checkRenamable(const std::vector<PreparedFile>& prepared);

// Gives each replaced file a second name, its kept version, so that the set
// can be put back after a rename: a hard link where the file system has them,
// else a copy that the next sync makes durable. `keptAt`, when given, names
// the one place each is kept (a kept night), in place of a name of its own
// beside the file.
void keepOldVersions(std::vector<PreparedFile>& prepared,
                     const std::function<std::string(const PreparedFile&)>& keptAt = {});

// Starts the write-back of every open temporary file before waiting for any,
// then syncs and closes each. A failure discards them all.
void syncTemporaries(std::vector<PreparedFile>& prepared);

// Stops the run, having changed nothing, when a file the run read is no
// longer what it read: the game saved it meanwhile (exit 75).
void checkStillAsRead(const std::vector<PreparedFile>& prepared, const std::string& program);

// Syncs each of `folders` once, through the calls in force; a failure is
// exit 74 with `consequence` in its text.
void syncFoldersOf(const std::vector<std::string>& folders, const std::string& consequence);

// Puts one prepared file in place.
void installPrepared(PreparedFile& prepared, const std::string& consequence);

// Puts the prepared files in place in order. When one cannot be, those
// already renamed get their kept versions back, so the set is all old or all
// new; `onFailure` is told whether that worked before the failure is thrown,
// its detail then ending in what holds (`ifNotPutBack` when it did not work).
// A file the run read is checked again before its rename when the process
// was stopped and continued meanwhile.
void installAll(std::vector<PreparedFile>& prepared, const std::string& program,
                const std::string& ifNotPutBack,
                const std::function<void(bool putBack)>& onFailure);

// Removes the kept versions once the set is in place for good.
void removeKeptVersions(std::vector<PreparedFile>& prepared);

// Replaces the file with `bytes`; the folder is synced after the rename
// unless Relaxed, for content that a later run makes again whole when a
// crash loses it.
void replaceFile(const std::string& path, std::string_view bytes,
                 Durability durability = Durability::Synced, const FileRead* read = nullptr,
                 const std::string& program = {});

// Several files: all are prepared first, then put in place in order, so a
// failure while preparing leaves every file untouched, and a rename that
// fails puts back those already renamed.
void replaceFiles(const std::vector<FileContent>& files);

// Fails as a replacement of `path` would for want of permission, a folder,
// or a target that is not a regular file, without writing anything.
void checkReplaceable(const std::string& path);

// The temporary names a replacement of `name` in `folder` uses: the name
// shortened where needed so that it fits wherever `name` fits. Kept versions
// are named the same way with a suffix of their own.
bool isTemporaryNameOf(const std::string& entry, const std::string& folder,
                       const std::string& name);
bool isKeptNameOf(const std::string& entry, const std::string& folder, const std::string& name);

// Whether `entry` (a bare file name) is named as a replacement names its
// temporary files and kept versions, for some file: a later run removes such
// a file as its own left-over, so no page may bear such a name.
bool isReplacementName(const std::string& entry);

// Removes what killed runs left as temporary files and kept versions of
// `names` in `folder`.
void removeStaleTemporaries(const std::string& folder, const std::vector<std::string>& names);

}  // namespace qx
