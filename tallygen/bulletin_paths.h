#pragma once
// Where the pages may go (the two bulletins and the web files): never over a
// file of the game, and never two to one file.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "files/file_replace.h"
#include "files/root_run.h"
#include "platform/platform.h"
#include "tallygen/config.h"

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

// The files a page never replaces: the game's, TALLYGEN.DAT, the lock and
// the configuration the run read.
std::vector<std::string> filesNoPageReplaces(const std::string& configName);

// The console line for the web files asked for: «Updating page.htm & page.json».
std::string webPagesLine(const ScoreboardConfig& config);

// An empty bulletin path names no file; the configuration line does.
void checkPathsGiven(const ScoreboardConfig& config, const std::string& configName);

// How each page is written. A root run whose configuration another user
// owns writes a page only where that user could: as that user, or at the
// file itself where only root can change the path to it. Decided as soon as
// the configuration is read, so a refusal comes before anything is written.
class PageWriter {
 public:
  PageWriter(const ScoreboardConfig& config, const std::string& configName,
             const std::optional<platform::Account>& namedBy);
  // The page as the batch writes it, at the place decided for it.
  FileContent page(const std::string& path, std::string bytes);

 private:
  std::optional<FileOpsAs> asUser_;
  std::vector<std::pair<std::string, PagePlace>> places_;
};

}  // namespace qx
