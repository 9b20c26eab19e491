#pragma once
// Who a run started as root acts as. Whoever can write the game folder can
// plant links and files in it, and whoever can write TALLYGEN.CFG names the
// paths the pages go to: a root run never writes, as root, anything such a
// user could have planted or named, beyond what that user could do.

#include <optional>
#include <string>
#include <vector>

#include "files/file_ops.h"
#include "platform/platform.h"

namespace qx {

// A file whose owner matters: a game file (a link as itself), or a file that
// names paths and the file it reaches.
struct OwnedFile {
  std::string name;
  unsigned owner = 0;
  unsigned mode = 0;
};

struct RootRunFacts {
  platform::FileStatus folder;         // the game folder
  std::vector<OwnedFile> gameFiles;    // those of the run's files that are there
  std::vector<OwnedFile> namingFiles;  // the configuration, as link and as file
  // The folders inside it that the run writes in and reads back from
  // (MIDNIGHT.BAK, whose nights --restore puts back), those that are there.
  std::vector<OwnedFile> keptFolders;
};

struct RootRunPlan {
  enum Kind {
    StayRoot,     // only root can write the folder, its files' names and the configuration
    BecomeUser,   // others can write the folder: the run is `user` from here on
    PagesAsUser,  // only root can write the folder, but `user` names where the pages go
    Refuse,       // no one user to act as: nothing may be touched
  } kind = StayRoot;
  unsigned user = 0;
  std::string why;  // for Refuse: what was found, in the sysop's terms
};

// The decision alone, from what the folder and its files are:
// - a folder that a user other than root owns, or that its group or others
//   can write, makes the run the one user who owns the game's files (the
//   folder's owner among them); several such users, root's files where a
//   group can write, or no user at all is Refuse;
// - a folder only root can write stays root, but a configuration another
//   user owns has its pages written as that user (PagesAsUser);
// - a configuration that root owns and others can write is Refuse;
// - a kept folder counts as one of the game's files where others can write
//   the game folder; in a folder only root can write, a kept folder that
//   others can write is Refuse: what they plant there would be put back as
//   the game's files.
// `nameOf` words a user for `why`.
RootRunPlan planRootRun(const RootRunFacts& facts, std::string (*nameOf)(unsigned));

// What a run started as root in the current folder would take on, decided
// as actAsGameUser decides it and taken on not at all: `account` is the
// user it becomes (BecomeUser) or writes the pages as (PagesAsUser). A
// refusal, or an account that cannot be read whole, is the same exit 77.
// Not started as root: StayRoot, with no account.
struct RootRunDecision {
  RootRunPlan plan;
  std::optional<platform::Account> account;
};
RootRunDecision decideRootRun(const std::vector<std::string>& gameFiles,
                              const std::vector<std::string>& namingFiles,
                              const std::vector<std::string>& keptFolders = {});

// Started as root, takes on what planRootRun decides for the current folder,
// before any file is touched: `gameFiles` are the run's files there,
// `namingFiles` the files whose content names paths, `keptFolders` the
// folders in it the run writes in. A refusal, or an account that cannot be
// read whole, is exit 77 with a message naming the owners and the mode.
// Returns the account the pages must be written as, when it is not the
// run's own.
std::optional<platform::Account> actAsGameUser(const std::vector<std::string>& gameFiles,
                                               const std::vector<std::string>& namingFiles,
                                               const std::vector<std::string>& keptFolders = {});

// The file calls of `inner`, each made with `account`'s access, so the
// system itself judges what that user may write and which links lead where.
class FileOpsAs : public FileOps {
 public:
  FileOpsAs(const platform::Account& account, FileOps& inner = fileOps());

  platform::FileStatus statusOf(const std::string& path, platform::Links links,
                                platform::Error* error = nullptr) override;
  platform::FileStatus statusOf(platform::FileHandle file, platform::Error* error) override;
  platform::ReadResult readWholeFile(const std::string& path, std::size_t most,
                                     platform::Links links = platform::Links::Follow) override;
  std::optional<std::string> readLink(const std::string& path) override;
  std::optional<std::vector<std::string>> listFolder(const std::string& folder) override;
  std::size_t longestName(const std::string& folder) override;
  platform::Error checkWritable(const std::string& path) override;
  platform::Error checkRenamable(const std::string& path) override;
  platform::Error createNewFile(const std::string& path, unsigned mode,
                                platform::FileHandle& file) override;
  platform::Error openForWriting(const std::string& path, platform::FileHandle& file) override;
  platform::Written writeSome(platform::FileHandle file, const char* data,
                              std::size_t size) override;
  void startWriteBack(platform::FileHandle file) override;
  platform::Error syncFile(platform::FileHandle file) override;
  platform::Error closeFile(platform::FileHandle file) override;
  platform::Error openFolder(const std::string& folder, platform::FileHandle& handle) override;
  platform::Error keepOwnerAndMode(platform::FileHandle file,
                                   const platform::FileStatus& old) override;
  void keepExtendedAttributes(const std::string& from, platform::FileHandle file) override;
  platform::Error renameOver(const std::string& from, const std::string& to) override;
  platform::Error linkFile(const std::string& existing, const std::string& name) override;
  platform::Error removeFile(const std::string& path) override;
  platform::Error makeFolder(const std::string& path) override;
  platform::Error tryLockFolder(const std::string& folder, platform::FileHandle& held) override;
  unsigned currentUser() override;

 private:
  platform::Account account_;
  FileOps& inner_;
};

// Where a page that `account` named may be written by a root run: the path
// as given, through `asUser` (whose calls the system judges as that user),
// where that user may make files in the page's folder; else the file itself,
// by the path that reaches it with no link, where only root can change that
// path and the user may write the file; else exit 77. `namedBy` is the file
// that names it, for the message.
struct PagePlace {
  std::string path;
  bool asUser = false;
};
PagePlace placeNamedPage(const std::string& path, const platform::Account& account,
                         const std::string& namedBy);

}  // namespace qx
