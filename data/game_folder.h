#pragma once
// What both programs do first in the game folder, before they read anything:
// act as the folder's owner, take its lock, finish or undo an update that a stopped MIDNIGHT left,
// and clear away the temporary files of stopped runs.

#include <functional>
#include <string>
#include <vector>

#include "data/file_names.h"
#include "data/folder_lock.h"

namespace qx {

using NoticeSink = std::function<void(const std::string&)>;

// Held for the whole run: the folder's lock, and the folder listings that the
// lock keeps valid.
struct GameFolderSession {
  FolderCache folders;
  FolderLock lock;
};

// Started as root in a game folder another user owns, the run acts as that
// user from here on: a link the game's user planted leads nowhere that user
// could not write, and every file made is the game's.
void actAsGameUser();

// `gameFiles` are the files of the current folder the program reads or
// writes: a name that matches two files ignoring case stops the run here,
// before anything is read or written, and their stale temporary files are
// cleared. A discarded record is told to `notice` in one line.
// The lock is held while the returned value lives.
// `onWaiting` is told when another run holds the folder and this one waits.
GameFolderSession enterGameFolder(const std::vector<std::string>& gameFiles,
                                  const NoticeSink& notice, int lockWaitMillis = kLockWaitMillis,
                                  const std::function<void()>& onWaiting = {});

}  // namespace qx
