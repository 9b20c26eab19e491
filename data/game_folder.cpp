#include "data/game_folder.h"

#include "data/commit_record.h"
#include "data/file_names.h"
#include "data/file_replace.h"

namespace qx {

FolderLock enterGameFolder(const std::vector<std::string>& ownFiles, const NoticeSink& notice,
                           int lockWaitMillis) {
  FolderLock lock(".", lockWaitMillis);
  const Recovery recovery = recoverInterruptedCommit(kCommitRecord);
  if (recovery.outcome == Recovery::Discarded && notice) {
    notice(std::string(kCommitRecord) + ": an interrupted update was discarded (" +
           recovery.reason + "); no game file was changed");
  }
  std::vector<std::string> names;
  for (const auto& f : ownFiles) names.push_back(splitPath(resolvePath(f)).name);
  names.push_back(kCommitRecord);
  removeStaleTemporaries(".", names);
  return lock;
}

}  // namespace qx
