#pragma once
// The system's failure texts for what the operating system reports, so every
// file operation fails with the same words and exit statuses.

#include <string>

#include "platform/platform.h"

namespace qx {

// The detail of a failure: the system's own words, and what the system
// layer found out beyond them (a holder, a mount point, a read-only flag).
std::string describeError(const platform::Error& error);

// A file that cannot be read: "File not found", "Path not found",
// "Path/File access error" or "Device I/O error".
[[noreturn]] void failRead(const platform::Error& error, const std::string& path);

// A file that cannot be created or replaced: "Path not found",
// "Path/File access error", "Disk full", "Bad file name or number" or
// "Device I/O error".
// `refused` is what the permission was refused on, when not `path` itself
// (the folder a temporary file is made in).
[[noreturn]] void failWrite(const platform::Error& error, const std::string& path,
                            const std::string& refused = {});

// A sync or rename that failed, worded by its cause ("Disk full", "Path/File
// access error", "File not found", ... and "Device I/O error" only for the
// device itself); `consequence` tells the sysop what now holds.
[[noreturn]] void failDurable(const platform::Error& error, const std::string& path,
                              const std::string& what, const std::string& consequence);

// "a FIFO", "a folder", ... for the kind of a file that is not a regular one;
// "a file" for one that is, where a folder belongs.
std::string fileKindName(platform::FileKind kind);

}  // namespace qx
