#pragma once
// The tests' one faulty set of file calls: it records every call in order,
// fails the Nth call of a kind with a chosen error kind, and stops the run
// (as a kill or a power cut would) just before the Nth call of a kind.

#include <map>
#include <set>
#include <string>
#include <vector>

#include "files/file_ops.h"

namespace qx::test {

class ScriptedFileOps : public FileOps {
 public:
  enum class Call {
    Status,
    Read,
    ReadLink,
    List,
    CheckWritable,
    CheckRenamable,
    Create,
    OpenForWriting,
    Write,
    Fsync,
    Close,
    OpenFolder,
    KeepOwner,
    Rename,
    Link,
    Remove,
    Lock,
    MakeFolder,
  };

  // The `nth` call of `call` (from 1) fails with `kind`; 0 fails every one.
  ScriptedFileOps& fail(Call call, int nth, platform::ErrorKind kind);
  // The `nth` call of `call` throws Stopped before it does anything.
  ScriptedFileOps& stopAt(Call call, int nth);

  int count(Call call) const;
  // What reached the disk, in order: "create NAME", "fsync NAME", "rename A B",
  // "link A B", "remove NAME", with a temporary file's name written
  // "~tmp(NAME)" and a kept version's "~old(NAME)". Folders are fsynced as ".".
  std::vector<std::string> diskLog() const;

  using FileOps::statusOf;
  platform::FileStatus statusOf(const std::string& path, platform::Links links,
                                platform::Error* error) override;
  platform::ReadResult readWholeFile(const std::string& path, std::size_t most,
                                     platform::Links links) override;
  std::optional<std::string> readLink(const std::string& path) override;
  std::optional<std::vector<std::string>> listFolder(const std::string& folder) override;
  platform::Error checkWritable(const std::string& path) override;
  platform::Error checkRenamable(const std::string& path) override;
  platform::Error createNewFile(const std::string& path, unsigned mode,
                                platform::FileHandle& file) override;
  platform::Error openForWriting(const std::string& path, platform::FileHandle& file) override;
  platform::Written writeSome(platform::FileHandle file, const char* data,
                              std::size_t size) override;
  platform::Error syncFile(platform::FileHandle file) override;
  platform::Error closeFile(platform::FileHandle file) override;
  platform::Error openFolder(const std::string& folder, platform::FileHandle& handle) override;
  platform::Error keepOwnerAndMode(platform::FileHandle file,
                                   const platform::FileStatus& old) override;
  platform::Error renameOver(const std::string& from, const std::string& to) override;
  platform::Error linkFile(const std::string& existing, const std::string& name) override;
  platform::Error removeFile(const std::string& path) override;
  platform::Error makeFolder(const std::string& path) override;
  platform::Error tryLockFolder(const std::string& folder, platform::FileHandle& held) override;

 private:
  // Counts the call; true when the script fails it (`error` then set).
  bool scripted(Call call, platform::Error& error);
  void record(const std::string& entry) { log_.push_back(entry); }

  std::map<Call, int> counts_;
  std::map<std::pair<Call, int>, platform::ErrorKind> failures_;
  std::map<Call, platform::ErrorKind> failAll_;
  std::set<std::pair<Call, int>> stops_;
  std::map<platform::FileHandle, std::string> names_;
  std::vector<std::string> log_;
};

}  // namespace qx::test
