#include "tallygen/bulletin_paths.h"

#include "data/file_names.h"
#include "data/run_error.h"

namespace qx {

void checkBulletinPaths(const std::string& plainPath, const std::string& ansiPath,
                        const std::vector<std::string>& gameFiles) {
  // Game files are matched as files, so no spelling, folder or link gets past.
  std::vector<FileKey> game;
  for (const auto& file : gameFiles) game.push_back(fileKey(file));
  for (const std::string& path : {plainPath, ansiPath}) {
    if (path.empty()) continue;
    const FileKey page = fileKey(path);
    for (std::size_t i = 0; i < game.size(); ++i) {
      if (sameFile(page, game[i])) {
        throw RunError(
            "Path/File access error", path, kExitCantCreate,
            "that is the game's file " + gameFiles[i] + "; a bulletin never replaces it");
      }
    }
  }
  if (!plainPath.empty() && !ansiPath.empty() && sameFile(plainPath, ansiPath)) {
    throw RunError("File already open", ansiPath, kExitCantCreate);
  }
}

}  // namespace qx
