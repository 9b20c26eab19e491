#pragma once
// Where the pages may go (the two bulletins and the web files): never over a
// file of the game, and never two to one file.

#include <string>
#include <vector>

namespace qx {

// Before any page is written: a path that reaches one of `gameFiles` (in any
// spelling, through "./", ".." or a link) is "Path/File access error"; two
// paths reaching one file is "File already open", naming the later one; a
// path named, or reaching a file named, as the programs name their temporary
// files and kept versions (.NAME.xxxxxx.~tmp, .NAME.xxxxxx.~old, .NAME.~tmp)
// is "Bad file name or number", as a later run would remove it. An
// empty path is no page. One character device (/dev/null, NUL) may take
// several pages: writing it twice opens no file twice.
void checkPagePaths(const std::vector<std::string>& pagePaths,
                    const std::vector<std::string>& gameFiles);

}  // namespace qx
