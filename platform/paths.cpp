// Splitting and joining paths, over the separators and roots of the system.

#include "platform/platform.h"

namespace qx::platform {

PathParts splitPath(const std::string& path) {
  const std::size_t root = rootLength(path);
  std::size_t slash = path.size();
  while (slash > root && !isSeparator(path[slash - 1])) --slash;
  if (slash == root) return {root == 0 ? "." : path.substr(0, root), path.substr(root)};
  return {path.substr(0, slash - 1), path.substr(slash)};
}

std::string joinPath(const std::string& folder, const std::string& name) {
  if (folder == ".") return name;
  // A root ("/", "C:\", or "C:" for the drive's current folder) takes the name as it is.
  if (!folder.empty() && (isSeparator(folder.back()) || rootLength(folder) == folder.size())) {
    return folder + name;
  }
  return folder + separator() + name;
}

}  // namespace qx::platform
