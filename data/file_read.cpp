#include "data/file_read.h"

#include "data/file_errors.h"
#include "data/file_names.h"
#include "data/run_error.h"

namespace qx {

namespace {

[[noreturn]] void tooLarge(const std::string& path) {
  throw RunError(
      "File too large", path, kExitDataError,
      "over " + std::to_string(kMostInputBytes >> 20) + " MiB; no game file is so large");
}

std::string readAt(const std::string& resolved, const std::string& path) {
  platform::ReadResult result = platform::readWholeFile(resolved, kMostInputBytes);
  switch (result.outcome) {
    case platform::ReadResult::Read:
      break;
    case platform::ReadResult::NotRegular:
      throw RunError("Path/File access error", path, kExitNoInput,
                     fileKindName(result.kind) + ", not a regular file");
    case platform::ReadResult::TooLarge:
      tooLarge(path);
    case platform::ReadResult::Failed:
      failRead(result.error, path);
  }
  return std::move(result.bytes);
}

}  // namespace

bool fileExists(const std::string& path) {
  return platform::statusOf(resolvePath(path), platform::Links::Keep).exists;
}

std::string readFile(const std::string& path) {
  if (path.empty()) throw RunError("Bad file name or number", path, kExitNoInput);
  return readAt(resolvePath(path), path);
}

std::string readFileExactly(const std::string& path) {
  if (path.empty()) throw RunError("Bad file name or number", path, kExitNoInput);
  return readAt(path, path);
}

}  // namespace qx
