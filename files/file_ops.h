#pragma once
// The one seam every file call of the file layer goes through: looking at,
// reading, writing, syncing, naming and locking files. The system's own calls
// are the default; a test puts a scripted set in place to fail any call,
// stop a run between two steps, or record the order of writes, syncs and
// renames. The calls that add or remove a name keep the run's folder
// listings up to date themselves.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace qx {

class FileOps {
 public:
  virtual ~FileOps() = default;

  // Each is named for the call of platform/platform.h it makes. The defaults
  // are the base's: a call through FileOps& always takes them.
  virtual platform::FileStatus statusOf(const std::string& path, platform::Links links,
                                        platform::Error* error = nullptr);
  virtual platform::FileStatus statusOf(platform::FileHandle file, platform::Error* error);
  virtual platform::ReadResult readWholeFile(const std::string& path, std::size_t most,
                                             platform::Links links = platform::Links::Follow);
  virtual std::optional<std::string> readLink(const std::string& path);
  virtual std::optional<std::vector<std::string>> listFolder(const std::string& folder);
  virtual std::size_t longestName(const std::string& folder);
  virtual platform::Error checkWritable(const std::string& path);
  virtual platform::Error checkRenamable(const std::string& path);

  virtual platform::Error createNewFile(const std::string& path, unsigned mode,
                                        platform::FileHandle& file);
  virtual platform::Error openForWriting(const std::string& path, platform::FileHandle& file);
  virtual platform::Written writeSome(platform::FileHandle file, const char* data,
                                      std::size_t size);
  // Starts writing a file's data to the device without waiting for it, so the
  // syncs of several files overlap; only a hint, its failure is the sync's.
  virtual void startWriteBack(platform::FileHandle file);
  virtual platform::Error syncFile(platform::FileHandle file);  // files and folders alike
  virtual platform::Error closeFile(platform::FileHandle file);
  virtual platform::Error openFolder(const std::string& folder, platform::FileHandle& handle);
  virtual platform::Error keepOwnerAndMode(platform::FileHandle file,
                                           const platform::FileStatus& old);
  virtual void keepExtendedAttributes(const std::string& from, platform::FileHandle file);

  virtual platform::Error renameOver(const std::string& from, const std::string& to);
  virtual platform::Error linkFile(const std::string& existing, const std::string& name);
  virtual platform::Error removeFile(const std::string& path);
  virtual platform::Error makeFolder(const std::string& path);
  virtual platform::Error tryLockFolder(const std::string& folder, platform::FileHandle& held);
  // Who may hold a lock file: this machine, and the processes running on it.
  virtual platform::MachineMark thisMachine();
  virtual bool processAlive(long pid);
  virtual std::optional<platform::ProcessStart> processStart(long pid);
  virtual std::optional<std::string> processStamp(long pid);
  // Whom the system judges these calls as, for a refusal's words.
  virtual unsigned currentUser();
};

// The system's own calls.
FileOps& systemFileOps();

// Writes every byte of `bytes` through the calls in force (fileOps());
// a write that takes none is "Disk full".
platform::Error writeAll(platform::FileHandle file, std::string_view bytes);

// The calls in force: the system's, unless a UsingFileOps holds others.
FileOps& fileOps();

// Puts `ops` in force while it lives, then the ones before it again.
class UsingFileOps {
 public:
  explicit UsingFileOps(FileOps& ops);
  ~UsingFileOps();
  UsingFileOps(const UsingFileOps&) = delete;
  UsingFileOps& operator=(const UsingFileOps&) = delete;

 private:
  FileOps* previous_;
};

}  // namespace qx
