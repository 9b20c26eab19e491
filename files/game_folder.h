#pragma once
// What both programs do first in the game folder, before they read anything:
// act as the folder's owner, take its lock, finish or undo an update that a stopped MIDNIGHT left,
// and clear away the temporary files of stopped runs.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "files/folder_listings.h"
#include "files/folder_lock.h"
#include "platform/platform.h"

namespace qx {

using NoticeSink = std::function<void(const std::string&)>;

// Held for the whole run: the folder's lock, and the folder listings that the
// lock keeps valid.
struct GameFolderSession {
  FolderCache folders;
  FolderLock lock;
  // A root run in root's folder whose configuration another user owns: the
  // pages it names are written as that user.
  std::optional<platform::Account> pagesAs;
};

// Started as root, the run first takes on the game's user where others than
// root can write the folder, or stops (see root_run.h). `gameFiles` are the
// files of the current folder the program reads or writes, `namingFiles`
// those whose content names paths, `keptFolders` the folders in it the run
// writes in (a root run judges who can write them too): a name that matches two files ignoring case
// stops the run here, before anything is read or written, and their stale temporary files are
// cleared. A discarded record is told to `notice` in one line.
// The lock is held while the returned value lives.
// `onWaiting` is told when another run holds the folder and this one waits.
GameFolderSession enterGameFolder(const std::vector<std::string>& gameFiles,
                                  const std::vector<std::string>& namingFiles,
                                  const std::vector<std::string>& keptFolders,
                                  const NoticeSink& notice, int lockWaitMillis = kLockWaitMillis,
                                  const std::function<void()>& onWaiting = {});

}  // namespace qx
