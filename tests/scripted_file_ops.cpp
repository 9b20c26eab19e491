#include "tests/scripted_file_ops.h"

#include "tests/test_support.h"

namespace qx::test {

namespace {

// ".stock.dat.ab12cd.~tmp" -> "~tmp(stock.dat)"; other names as they are.
std::string shown(const std::string& path) {
  const platform::PathParts parts = platform::splitPath(path);
  const std::string& n = parts.name;
  for (const char* suffix : {".~tmp", ".~old"}) {
    const std::string end = suffix;
    // The 8 is the leading dot, the dot before the random part and its six characters. The size
    // must be greater, so at least one character is left for the base name.
    if (n.size() > end.size() + 8 && n[0] == '.' &&
        n.compare(n.size() - end.size(), end.size(), end) == 0) {
      // For ".stock.dat.ab12cd.~tmp" this is 22 - 5 - 8 = 9 characters from position 1,
      // "stock.dat". Leaving out the random part keeps log entries the same from run to run.
      const std::string base = n.substr(1, n.size() - end.size() - 8);
      // Adding 2 skips the ".~" of the suffix, which leaves "tmp" or "old".
      return std::string("~") + (suffix + 2) + "(" + base + ")";
    }
  }
  return parts.folder == "." ? n : path;
}

}  // namespace

// Both maps may hold an entry for the same call. Setting the same call and number again replaces
// the earlier kind. Returning the object lets calls be chained.
ScriptedFileOps& ScriptedFileOps::fail(Call call, int nth, platform::ErrorKind kind) {
  if (nth == 0) {
    failAll_[call] = kind;
  } else {
    failures_[{call, nth}] = kind;
  }
  return *this;
}

ScriptedFileOps& ScriptedFileOps::stopAt(Call call, int nth) {
  stops_.insert({call, nth});
  return *this;
}

// Includes calls that were failed or stopped, because scripted() counts before it decides. A call
// never made gives 0 without adding an entry.
int ScriptedFileOps::count(Call call) const {
  const auto it = counts_.find(call);
  return it == counts_.end() ? 0 : it->second;
}

std::vector<std::string> ScriptedFileOps::diskLog() const {
  return log_;
}

// A stop wins over a failure, and a numbered failure over one for every call. With fail(Rename, 0,
// a) and fail(Rename, 2, b), the first and third renames fail with a and the second with b.
bool ScriptedFileOps::scripted(Call call, platform::Error& error) {
  const int n = ++counts_[call];
  if (stops_.count({call, n})) throw Stopped{};
  auto it = failures_.find({call, n});
  if (it != failures_.end()) {
    error = platform::errorOf(it->second);
    return true;
  }
  auto all = failAll_.find(call);
  if (all != failAll_.end()) {
    error = platform::errorOf(all->second);
    return true;
  }
  return false;
}

platform::FileStatus ScriptedFileOps::statusOf(const std::string& path, platform::Links links,
                                               platform::Error* error) {
  platform::Error e;
  if (scripted(Call::Status, e)) {
    if (error) *error = e;
    return {};
  }
  return FileOps::statusOf(path, links, error);
}

platform::ReadResult ScriptedFileOps::readWholeFile(const std::string& path, std::size_t most,
                                                    platform::Links links) {
  platform::ReadResult r;
  if (scripted(Call::Read, r.error)) return r;
  return FileOps::readWholeFile(path, most, links);
}

std::optional<std::string> ScriptedFileOps::readLink(const std::string& path) {
  platform::Error e;
  // This call has no way to return an error, so the scripted kind is lost and the caller just gets
  // no value. listFolder does the same.
  if (scripted(Call::ReadLink, e)) return std::nullopt;
  return FileOps::readLink(path);
}

std::optional<std::vector<std::string>> ScriptedFileOps::listFolder(const std::string& folder) {
  platform::Error e;
  if (scripted(Call::List, e)) return std::nullopt;
  return FileOps::listFolder(folder);
}

platform::Error ScriptedFileOps::checkWritable(const std::string& path) {
  platform::Error e;
  return scripted(Call::CheckWritable, e) ? e : FileOps::checkWritable(path);
}

platform::Error ScriptedFileOps::checkRenamable(const std::string& path) {
  platform::Error e;
  return scripted(Call::CheckRenamable, e) ? e : FileOps::checkRenamable(path);
}

platform::Error ScriptedFileOps::createNewFile(const std::string& path, unsigned mode,
                                               platform::FileHandle& file) {
  platform::Error e;
  if (scripted(Call::Create, e)) return e;
  e = FileOps::createNewFile(path, mode, file);
  if (!e) {
    names_[file] = shown(path);
    record("create " + shown(path));
  }
  return e;
}

platform::Error ScriptedFileOps::openForWriting(const std::string& path,
                                                platform::FileHandle& file) {
  platform::Error e;
  if (scripted(Call::OpenForWriting, e)) return e;
  e = FileOps::openForWriting(path, file);
  // Not logged, but the name is kept so that a later fsync of this handle can be logged by name.
  if (!e) names_[file] = shown(path);
  return e;
}

platform::Written ScriptedFileOps::writeSome(platform::FileHandle file, const char* data,
                                             std::size_t size) {
  platform::Written w;
  if (scripted(Call::Write, w.error)) return w;
  return FileOps::writeSome(file, data, size);
}

platform::Error ScriptedFileOps::syncFile(platform::FileHandle file) {
  platform::Error e;
  if (scripted(Call::Fsync, e)) return e;
  e = FileOps::syncFile(file);
  if (!e) record("fsync " + names_[file]);
  return e;
}

platform::Error ScriptedFileOps::closeFile(platform::FileHandle file) {
  platform::Error e;
  if (scripted(Call::Close, e)) {
    FileOps::closeFile(file);  // the handle goes all the same
    return e;
  }
  return FileOps::closeFile(file);
}

platform::Error ScriptedFileOps::openFolder(const std::string& folder,
                                            platform::FileHandle& handle) {
  platform::Error e;
  if (scripted(Call::OpenFolder, e)) return e;
  e = FileOps::openFolder(folder, handle);
  // The folder is stored as given, not through shown(), so an fsync of the current folder is
  // logged as "fsync .".
  if (!e) names_[handle] = folder;
  return e;
}

platform::Error ScriptedFileOps::keepOwnerAndMode(platform::FileHandle file,
                                                  const platform::FileStatus& old) {
  platform::Error e;
  return scripted(Call::KeepOwner, e) ? e : FileOps::keepOwnerAndMode(file, old);
}

platform::Error ScriptedFileOps::renameOver(const std::string& from, const std::string& to) {
  platform::Error e;
  if (scripted(Call::Rename, e)) return e;
  e = FileOps::renameOver(from, to);
  if (!e) record("rename " + shown(from) + " " + shown(to));
  return e;
}

platform::Error ScriptedFileOps::linkFile(const std::string& existing, const std::string& name) {
  platform::Error e;
  if (scripted(Call::Link, e)) return e;
  e = FileOps::linkFile(existing, name);
  if (!e) record("link " + shown(existing) + " " + shown(name));
  return e;
}

platform::Error ScriptedFileOps::removeFile(const std::string& path) {
  platform::Error e;
  if (scripted(Call::Remove, e)) return e;
  e = FileOps::removeFile(path);
  if (!e) record("remove " + shown(path));
  return e;
}

platform::Error ScriptedFileOps::makeFolder(const std::string& path) {
  platform::Error e;
  if (scripted(Call::MakeFolder, e)) return e;
  e = FileOps::makeFolder(path);
  if (!e) record("mkdir " + shown(path));
  return e;
}

platform::Error ScriptedFileOps::tryLockFolder(const std::string& folder,
                                               platform::FileHandle& held) {
  platform::Error e;
  return scripted(Call::Lock, e) ? e : FileOps::tryLockFolder(folder, held);
}

}  // namespace qx::test
