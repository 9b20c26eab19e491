#include "files/folder_listings.h"

#include <algorithm>
#include <map>

#include "platform/platform.h"

namespace qx {

struct FolderCache::State {
  std::map<std::string, std::optional<std::vector<std::string>>> listings;
  std::map<std::string, std::size_t> longest;
  State* outer = nullptr;  // the one in force before, again once this one ends
};

namespace {

FolderCache::State* gCache = nullptr;

}  // namespace

FolderCache::FolderCache() : state_(std::make_unique<State>()) {
  state_->outer = gCache;
  gCache = state_.get();
}
FolderCache::FolderCache(FolderCache&& other) noexcept : state_(std::move(other.state_)) {}
FolderCache::~FolderCache() {
  if (state_ && gCache == state_.get()) gCache = state_->outer;
}

const std::vector<std::string>& keptNames(const std::string& folder, ListFolder list,
                                          std::vector<std::string>& uncached) {
  if (!gCache) {
    uncached = list(folder).value_or(std::vector<std::string>{});
    return uncached;
  }
  auto [it, added] = gCache->listings.try_emplace(folder);
  if (added) it->second = list(folder);
  return it->second ? *it->second : uncached;
}

std::size_t keptLongestName(const std::string& folder, MeasureFolder measure) {
  if (gCache) {
    auto it = gCache->longest.find(folder);
    if (it != gCache->longest.end()) return it->second;
  }
  const std::size_t value = measure(folder);
  if (gCache) gCache->longest[folder] = value;
  return value;
}

void noteNameAdded(const std::string& path) {
  if (!gCache) return;
  const platform::PathParts parts = platform::splitPath(path);
  auto it = gCache->listings.find(parts.folder);
  if (it == gCache->listings.end() || !it->second) return;
  auto& names = *it->second;
  if (std::find(names.begin(), names.end(), parts.name) == names.end()) names.push_back(parts.name);
}

void noteNameRemoved(const std::string& path) {
  if (!gCache) return;
  const platform::PathParts parts = platform::splitPath(path);
  auto it = gCache->listings.find(parts.folder);
  if (it != gCache->listings.end() && it->second) std::erase(*it->second, parts.name);
}

}  // namespace qx
