#include "files/file_read.h"

#include <bit>
#include <cstring>

#include "files/file_errors.h"
#include "files/file_names.h"
#include "files/file_ops.h"
#include "game/run_error.h"

namespace qx {

namespace {

[[noreturn]] void tooLarge(const std::string& path) {
  throw RunError(
      "File too large", path, kExitDataError,
      "over " + std::to_string(kMostInputBytes >> 20) + " MiB; no game file is so large");
}

std::string readAt(const std::string& resolved, const std::string& path) {
  platform::ReadResult result = fileOps().readWholeFile(resolved, kMostInputBytes);
  switch (result.outcome) {
    case platform::ReadResult::Read:
      break;
    case platform::ReadResult::NotRegular:
      throw RunError::accessError(path, kExitNoInput,
                                  fileKindName(result.kind) + ", not a regular file");
    case platform::ReadResult::TooLarge:
      tooLarge(path);
    case platform::ReadResult::Failed:
      failRead(result.error, path);
  }
  return std::move(result.bytes);
}

}  // namespace

FileState stateOf(const platform::FileStatus& st) {
  return {true, st.device, st.inode, st.size, st.modifiedNanos, st.changedNanos};
}

std::uint64_t contentChecksum(std::string_view bytes) {
  // Eight bytes a step, each folded in with a multiply and a rotate: as good
  // as a byte-wise hash at telling a torn or stale file, at an eighth of the work.
  constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15ULL;
  std::uint64_t hash = 14695981039346656037ULL ^ bytes.size();
  std::size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes.data() + i, 8);
    hash = std::rotl((hash ^ word) * kMultiplier, 29);
  }
  std::uint64_t tail = 0;
  if (i < bytes.size()) std::memcpy(&tail, bytes.data() + i, bytes.size() - i);
  hash = std::rotl((hash ^ tail) * kMultiplier, 29);
  return hash ^ (hash >> 32);
}

FileState fileStateOf(const std::string& path) {
  const platform::FileStatus st = fileOps().statusOf(path, platform::Links::Keep);
  if (!st.exists) return {};
  return stateOf(st);
}

FileRead readTracked(const std::string& path) {
  FileRead read;
  read.given = path;
  if (path.empty()) throw RunError::badFileName(path, kExitNoInput);
  const std::string resolved = resolvePath(path);
  read.target = followLinks(resolved, path);
  read.bytes = readAt(resolved, path);
  read.checksum = contentChecksum(read.bytes);
  return read;
}

FileRead readTrackedIfPresent(const std::string& path) {
  if (!path.empty()) {
    platform::Error error;
    const std::string resolved = resolvePath(path);
    const platform::FileStatus st = fileOps().statusOf(resolved, platform::Links::Follow, &error);
    if (!st.exists && error.kind == platform::ErrorKind::NotFound) {
      FileRead absent;
      absent.given = path;
      absent.target = followLinks(resolved, path);
      absent.present = false;
      return absent;
    }
  }
  return readTracked(path);
}

bool stillAsRead(const FileRead& read) {
  // The bytes alone tell: on a file system with one-second times a save of
  // the same size within the second leaves every field of the state as it was.
  platform::ReadResult again = fileOps().readWholeFile(read.target, kMostInputBytes);
  if (again.outcome == platform::ReadResult::Failed) {
    if (again.error.kind == platform::ErrorKind::NotFound) return !read.present;
    failRead(again.error, read.given);
  }
  return read.present && again.outcome == platform::ReadResult::Read && again.bytes == read.bytes;
}

bool fileExists(const std::string& path) {
  return fileOps().statusOf(resolvePath(path), platform::Links::Keep).exists;
}

std::string readFile(const std::string& path) {
  if (path.empty()) throw RunError::badFileName(path, kExitNoInput);
  return readAt(resolvePath(path), path);
}

std::optional<std::string> readIfPresent(const std::string& path) {
  if (path.empty()) throw RunError::badFileName(path, kExitNoInput);
  const std::string resolved = resolvePath(path);
  platform::Error error;
  if (!fileOps().statusOf(resolved, platform::Links::Keep, &error).exists) {
    if (error.kind == platform::ErrorKind::NotFound) return std::nullopt;
    failRead(error, path);
  }
  return readAt(resolved, path);
}

std::string readFileExactly(const std::string& path) {
  if (path.empty()) throw RunError::badFileName(path, kExitNoInput);
  return readAt(path, path);
}

}  // namespace qx
