#include "files/game_folder.h"

#include "files/commit_record.h"
#include "files/file_names.h"
#include "files/file_replace.h"
#include "files/root_run.h"
#include "game/run_error.h"

namespace qx {

GameFolderSession enterGameFolder(const std::vector<std::string>& gameFiles,
                                  const std::vector<std::string>& namingFiles,
                                  const std::vector<std::string>& keptFolders,
                                  const NoticeSink& notice, int lockWaitMillis,
                                  const std::function<void()>& onWaiting) {
  std::vector<std::string> owned = gameFiles;
  owned.push_back(kCommitRecord);
  std::optional<platform::Account> pagesAs = actAsGameUser(owned, namingFiles, keptFolders);
  GameFolderSession session{FolderCache(),
                            FolderLock(".", lockWaitMillis, FolderLock::Kind::System, onWaiting),
                            std::move(pagesAs)};
  refuseCaseTwins(gameFiles);
  std::vector<std::string> names;
  for (const auto& f : gameFiles) names.push_back(splitPath(resolvePath(f)).name);
  const Recovery recovery = recoverInterruptedCommit(kCommitRecord);
  if (recovery.outcome == Recovery::Discarded && notice) {
    notice(std::string(kCommitRecord) + ": an interrupted update was discarded (" +
           recovery.reason + "); no game file was changed");
  }
  if (recovery.outcome == Recovery::RolledBack && notice) {
    std::string files;
    for (const auto& f : recovery.putBack) files += (files.empty() ? "" : ", ") + f;
    notice(std::string(kCommitRecord) + ": an interrupted update was undone (" + recovery.reason +
           "): " + files + (recovery.putBack.size() == 1 ? " was" : " were") +
           " put back as before it, so every game file is of the night before; the next "
           "MIDNIGHT applies the night again");
  }
  names.push_back(kCommitRecord);
  removeStaleTemporaries(".", names);
  return session;
}

}  // namespace qx
