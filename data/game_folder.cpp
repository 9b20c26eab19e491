#include "data/game_folder.h"

#include "data/commit_record.h"
#include "data/file_names.h"
#include "data/file_replace.h"

namespace qx {

GameFolderSession enterGameFolder(const std::vector<std::string>& gameFiles,
                                  const NoticeSink& notice, int lockWaitMillis) {
  GameFolderSession session{FolderCache(), FolderLock(".", lockWaitMillis)};
  std::vector<std::string> names;
  for (const auto& f : gameFiles) names.push_back(splitPath(resolvePath(f)).name);
  const Recovery recovery = recoverInterruptedCommit(kCommitRecord);
  if (recovery.outcome == Recovery::Discarded && notice) {
    notice(std::string(kCommitRecord) + ": an interrupted update was discarded (" +
           recovery.reason + "); no game file was changed");
  }
  names.push_back(kCommitRecord);
  removeStaleTemporaries(".", names);
  return session;
}

}  // namespace qx
