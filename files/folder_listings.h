#pragma once
// The folder listings a run keeps: while a FolderCache lives, each folder is
// listed once, and the calls that add or remove a name note it here, so the
// kept listing stays what the folder holds. Nothing here touches the disk:
// the caller says how a folder is listed.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qx {

// While one lives, each folder is listed once and the listing kept, with its
// longest name: a run holds the game folder's lock, so only its own
// replacements change the folders it works in, and they keep it up to date.
class FolderCache {
 public:
  FolderCache();
  ~FolderCache();
  FolderCache(FolderCache&&) noexcept;
  FolderCache(const FolderCache&) = delete;
  FolderCache& operator=(const FolderCache&) = delete;
  FolderCache& operator=(FolderCache&&) = delete;
  struct State;

 private:
  std::unique_ptr<State> state_;
};

using ListFolder = std::optional<std::vector<std::string>> (*)(const std::string& folder);
using MeasureFolder = std::size_t (*)(const std::string& folder);

// The names in `folder` as `list` gives them: the kept listing, made once,
// while a FolderCache lives; else a fresh one made into `uncached`. Empty
// when it cannot be listed.
const std::vector<std::string>& keptNames(const std::string& folder, ListFolder list,
                                          std::vector<std::string>& uncached);
// The longest file name `folder` takes, as `measure` gives it, kept the same way.
std::size_t keptLongestName(const std::string& folder, MeasureFolder measure);

// What this run did to a folder, for the kept listings.
void noteNameAdded(const std::string& path);
void noteNameRemoved(const std::string& path);

}  // namespace qx
