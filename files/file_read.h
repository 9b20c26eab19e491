#pragma once
// Whole-file reads of the game's inputs.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace qx {

// No game file comes near this; anything larger is refused before it is read,
// so a wrong link (to /dev/zero, say) cannot fill the memory.
inline constexpr std::size_t kMostInputBytes = 16u << 20;

bool fileExists(const std::string& path);

// The whole file, its name matched by the case rule. "File not found", "Path
// not found" or "Path/File access error" with `path` when it cannot be read;
// a file that is not a regular one (a FIFO, a device, a folder) is refused at
// once and never waited on; one over kMostInputBytes is "File too large".
std::string readFile(const std::string& path);

// As readFile, or nothing when the file does not exist. Only absence is
// absence: a file that cannot be looked at fails as readFile does.
std::optional<std::string> readIfPresent(const std::string& path);

// As readFile, for a path taken exactly as given (no case rule).
std::string readFileExactly(const std::string& path);

// A 64-bit checksum of the bytes: what a commit proves content with.
std::uint64_t contentChecksum(std::string_view bytes);

// Enough of a file to tell quickly that it is still the same file; only a
// hint: a copy, a reboot or a chmod changes it while the bytes stay.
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
FileState stateOf(const platform::FileStatus& status);

// What a run read of a file it may later replace: the bytes, with the file
// they came from and their checksum, so that the replacement can tell just
// before it whether the file still holds what was read.
struct FileRead {
  std::string given;   // the name as given, for messages
  std::string target;  // the file reached: case matched, links followed
  std::string bytes;
  std::uint64_t checksum = 0;
  bool present = true;  // false: the file was not there, and must still not be
};
FileRead readTracked(const std::string& path);
// As readTracked, or a FileRead of absence (`present` false) when the file
// is not there: a file the game makes meanwhile then stops the run as a save
// does.
FileRead readTrackedIfPresent(const std::string& path);

// Whether the file still holds the bytes that were read, read again now:
// never judged by its times, which a save within the same second on a file
// system of one-second times leaves as they were. A file that is gone has
// changed; one that cannot be read for another reason than its absence stops
// the run with that failure. A file read as absent is still as read while
// it is absent.
bool stillAsRead(const FileRead& read);

}  // namespace qx
