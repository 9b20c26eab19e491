#include "files/file_ops.h"

#include "files/folder_listings.h"

namespace qx {

using platform::Error;
using platform::FileHandle;

platform::FileStatus FileOps::statusOf(const std::string& path, platform::Links links,
                                       Error* error) {
  return platform::statusOf(path, links, error);
}
platform::FileStatus FileOps::statusOf(FileHandle file, Error* error) {
  return platform::statusOf(file, error);
}
platform::ReadResult FileOps::readWholeFile(const std::string& path, std::size_t most,
                                            platform::Links links) {
  return platform::readWholeFile(path, most, links);
}
std::optional<std::string> FileOps::readLink(const std::string& path) {
  return platform::readLink(path);
}
std::optional<std::vector<std::string>> FileOps::listFolder(const std::string& folder) {
  return platform::listFolder(folder);
}
std::size_t FileOps::longestName(const std::string& folder) {
  return platform::longestName(folder);
}
Error FileOps::checkWritable(const std::string& path) {
  return platform::checkWritable(path);
}
Error FileOps::checkRenamable(const std::string& path) {
  return platform::checkRenamable(path);
}

Error FileOps::createNewFile(const std::string& path, unsigned mode, FileHandle& file) {
  const Error error = platform::createNewFile(path, mode, file);
  if (!error) noteNameAdded(path);
  return error;
}
Error FileOps::openForWriting(const std::string& path, FileHandle& file) {
  return platform::openForWriting(path, file);
}
platform::Written FileOps::writeSome(FileHandle file, const char* data, std::size_t size) {
  return platform::writeSome(file, data, size);
}
void FileOps::startWriteBack(FileHandle file) {
  platform::startWriteBack(file);
}
Error FileOps::syncFile(FileHandle file) {
  return platform::syncFile(file);
}
Error FileOps::closeFile(FileHandle file) {
  return platform::closeFile(file);
}
Error FileOps::openFolder(const std::string& folder, FileHandle& handle) {
  return platform::openFolder(folder, handle);
}
Error FileOps::keepOwnerAndMode(FileHandle file, const platform::FileStatus& old) {
  return platform::keepOwnerAndMode(file, old);
}
void FileOps::keepExtendedAttributes(const std::string& from, FileHandle file) {
  platform::keepExtendedAttributes(from, file);
}

Error FileOps::renameOver(const std::string& from, const std::string& to) {
  const Error error = platform::renameOver(from, to);
  if (!error) {
    noteNameRemoved(from);
    noteNameAdded(to);
  }
  return error;
}
Error FileOps::linkFile(const std::string& existing, const std::string& name) {
  const Error error = platform::linkFile(existing, name);
  if (!error) noteNameAdded(name);
  return error;
}
Error FileOps::removeFile(const std::string& path) {
  const Error error = platform::removeFile(path);
  if (!error || error.kind == platform::ErrorKind::NotFound) noteNameRemoved(path);
  return error;
}
Error FileOps::makeFolder(const std::string& path) {
  const Error error = platform::makeFolder(path);
  if (!error) noteNameAdded(path);
  return error;
}
Error FileOps::tryLockFolder(const std::string& folder, FileHandle& held) {
  return platform::tryLockFolder(folder, held);
}

platform::MachineMark FileOps::thisMachine() {
  return platform::thisMachine();
}

bool FileOps::processAlive(long pid) {
  return platform::processAlive(pid);
}

std::optional<platform::ProcessStart> FileOps::processStart(long pid) {
  return platform::processStart(pid);
}
std::optional<std::string> FileOps::processStamp(long pid) {
  return platform::processStamp(pid);
}
unsigned FileOps::currentUser() {
  return platform::currentUser();
}

namespace {
FileOps* gInForce = nullptr;
}  // namespace

FileOps& systemFileOps() {
  static FileOps ops;
  return ops;
}

FileOps& fileOps() {
  return gInForce ? *gInForce : systemFileOps();
}

UsingFileOps::UsingFileOps(FileOps& ops) : previous_(gInForce) {
  gInForce = &ops;
}

UsingFileOps::~UsingFileOps() {
  gInForce = previous_;
}

platform::Error writeAll(platform::FileHandle file, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const platform::Written n = fileOps().writeSome(file, bytes.data() + done, bytes.size() - done);
    if (n.error) return n.error;
    if (n.bytes == 0) return platform::errorOf(platform::ErrorKind::DiskFull);
    done += n.bytes;
  }
  return {};
}

}  // namespace qx
