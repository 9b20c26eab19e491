#pragma once
// Whole-file reads of the game's inputs.

#include <cstddef>
#include <string>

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

// As readFile, for a path taken exactly as given (no case rule).
std::string readFileExactly(const std::string& path);

}  // namespace qx
