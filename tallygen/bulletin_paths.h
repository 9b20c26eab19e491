#pragma once
// Where the two bulletin pages may go: never over a file of the game, and
// never both to one file.

#include <string>
#include <vector>

namespace qx {

// Before either page is written: a path that reaches one of `gameFiles` (in
// any spelling, through "./", ".." or a link) is "Path/File access error";
// both paths reaching one file is "File already open".
void checkBulletinPaths(const std::string& plainPath, const std::string& ansiPath,
                        const std::vector<std::string>& gameFiles);

}  // namespace qx
