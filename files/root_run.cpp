#include "files/root_run.h"

#include <algorithm>
#include <cstdio>

#include "files/file_errors.h"
#include "files/file_names.h"
#include "files/folder_listings.h"
#include "game/run_error.h"

namespace qx {

namespace {

constexpr unsigned kGroupOrOthersWrite = 022;

std::string modeText(unsigned mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", mode & 07777);
  return text;
}

std::string listOf(const std::vector<unsigned>& users, std::string (*nameOf)(unsigned)) {
  std::string text;
  for (unsigned u : users) text += (text.empty() ? "" : ", ") + nameOf(u);
  return text;
}

void addOwner(std::vector<unsigned>& owners, unsigned owner) {
  if (owner != 0 && std::find(owners.begin(), owners.end(), owner) == owners.end()) {
    owners.push_back(owner);
  }
}

RootRunPlan refuse(std::string why) {
  return {RootRunPlan::Refuse, 0, std::move(why)};
}

// A configuration root owns but others may change names paths no one user answers for.
std::optional<RootRunPlan> openNamingFile(const RootRunFacts& facts) {
  for (const auto& f : facts.namingFiles) {
    if (f.owner == 0 && (f.mode & kGroupOrOthersWrite)) {
      return refuse(f.name + " belongs to root, but its group or others can write it (mode " +
                    modeText(f.mode) + "), and it names where the pages go");
    }
  }
  return std::nullopt;
}

}  // namespace

RootRunPlan planRootRun(const RootRunFacts& facts, std::string (*nameOf)(unsigned)) {
  if (auto refused = openNamingFile(facts)) return *refused;
  const platform::FileStatus& folder = facts.folder;
  const bool othersWrite = (folder.mode & kGroupOrOthersWrite) != 0;
  std::vector<unsigned> owners;
  if (folder.owner != 0 || othersWrite) {
    const std::string where = "the game folder (owner " + nameOf(folder.owner) + ", mode " +
                              modeText(folder.mode) + ") can be written by others than root";
    addOwner(owners, folder.owner);
    std::string rootsFile;
    for (const auto& f : facts.gameFiles) {
      addOwner(owners, f.owner);
      if (f.owner == 0 && rootsFile.empty()) rootsFile = f.name;
    }
    for (const auto& f : facts.namingFiles) addOwner(owners, f.owner);
    for (const auto& f : facts.keptFolders) addOwner(owners, f.owner);
    if (othersWrite && !rootsFile.empty()) {
      return refuse(where + ", yet holds root's file " + rootsFile +
                    (owners.empty() ? "" : " beside those of " + listOf(owners, nameOf)));
    }
    if (owners.size() > 1) {
      return refuse(where + ", and its files belong to several users (" + listOf(owners, nameOf) +
                    ")");
    }
    if (owners.empty()) return refuse(where + ", and none of the game's files belongs to a user");
    return {RootRunPlan::BecomeUser, owners.front(), {}};
  }
  for (const auto& f : facts.keptFolders) {
    if (f.owner != 0 || (f.mode & kGroupOrOthersWrite)) {
      return refuse(f.name + " (owner " + nameOf(f.owner) + ", mode " + modeText(f.mode) +
                    ") can be written by others than root in a game folder only root can "
                    "write, and the nights it keeps are put back as the game's files; give "
                    "it to root (chown -R root " +
                    f.name + "; chmod 755 " + f.name + ") or remove it");
    }
  }
  for (const auto& f : facts.namingFiles) addOwner(owners, f.owner);
  if (owners.size() > 1) {
    return refuse("the files that name where the pages go belong to several users (" +
                  listOf(owners, nameOf) + ")");
  }
  if (owners.empty()) return {};
  return {RootRunPlan::PagesAsUser, owners.front(), {}};
}

namespace {

[[noreturn]] void refuseRun(const std::string& why, const std::string& user) {
  throw RunError::accessError(
      platform::fullPath("."), kExitNoPermission,
      "started as root: " + why +
          "; a root run acts only as the one user who owns the game, never as root for another "
          "user; nothing was changed; run it as the game's user instead, from that user's "
          "crontab (crontab -u " +
          (user.empty() ? std::string("USER") : user) + " -e)");
}

std::string nameOfUser(unsigned user) {
  return platform::userName(user);
}

// A file of the run, if it is there; one whose name is ambiguous is left to
// the check that stops the run on it later.
void addIfThere(std::vector<OwnedFile>& files, const std::string& name, platform::Links links) {
  try {
    const std::string resolved = resolvePath(name);
    const platform::FileStatus st = fileOps().statusOf(resolved, platform::Links::Keep);
    if (!st.exists) return;
    // A link's own mode means nothing: only who made it counts.
    const bool link = st.kind == platform::FileKind::Link;
    files.push_back({name, st.owner, link ? 0u : st.mode});
    if (links == platform::Links::Follow && link) {
      const platform::FileStatus target = fileOps().statusOf(resolved, platform::Links::Follow);
      if (target.exists) files.push_back({name, target.owner, target.mode});
    }
  } catch (const RunError&) {
  }
}

platform::Account accountFor(unsigned user) {
  std::string problem;
  std::optional<platform::Account> account = platform::accountOf(user, problem);
  if (!account) {
    refuseRun("the game belongs to user " + std::to_string(user) +
                  ", whose account cannot be read whole (" + problem + ")",
              {});
  }
  return *account;
}

}  // namespace

RootRunDecision decideRootRun(const std::vector<std::string>& gameFiles,
                              const std::vector<std::string>& namingFiles,
                              const std::vector<std::string>& keptFolders) {
  if (!platform::runsAsRoot()) return {};
  // These checks come before the lock: they list the folder once between
  // them, and the run lists it afresh once it holds the lock.
  const FolderCache listings;
  RootRunFacts facts;
  platform::Error error;
  facts.folder = fileOps().statusOf(".", platform::Links::Follow, &error);
  if (!facts.folder.exists) failRead(error, platform::fullPath("."));
  for (const auto& name : gameFiles) addIfThere(facts.gameFiles, name, platform::Links::Keep);
  for (const auto& name : namingFiles) addIfThere(facts.namingFiles, name, platform::Links::Follow);
  for (const auto& name : keptFolders) addIfThere(facts.keptFolders, name, platform::Links::Keep);
  const RootRunPlan plan = planRootRun(facts, nameOfUser);
  if (plan.kind == RootRunPlan::Refuse) {
    std::vector<unsigned> owners;
    addOwner(owners, facts.folder.owner);
    for (const auto& f : facts.gameFiles) addOwner(owners, f.owner);
    refuseRun(plan.why, owners.size() == 1 ? nameOfUser(owners.front()) : std::string());
  }
  if (plan.kind == RootRunPlan::StayRoot) return {plan, std::nullopt};
  return {plan, accountFor(plan.user)};
}

std::optional<platform::Account> actAsGameUser(const std::vector<std::string>& gameFiles,
                                               const std::vector<std::string>& namingFiles,
                                               const std::vector<std::string>& keptFolders) {
  const RootRunDecision decided = decideRootRun(gameFiles, namingFiles, keptFolders);
  switch (decided.plan.kind) {
    case RootRunPlan::StayRoot:
    case RootRunPlan::Refuse:
      return std::nullopt;
    case RootRunPlan::BecomeUser: {
      const platform::Account& account = *decided.account;
      if (platform::Error e = platform::becomeAccount(account)) {
        refuseRun("it could not act as " + account.name + ", who owns the game (" + e.text + ")",
                  account.name);
      }
      return std::nullopt;
    }
    case RootRunPlan::PagesAsUser:
      return decided.account;
  }
  return std::nullopt;
}

// ---- The calls made as another user ----

namespace {

// Holds `account`'s access while it lives. A run that cannot take it on
// stops: going on as root is what must never happen.
class Borrowed {
 public:
  explicit Borrowed(const platform::Account& account) {
    if (platform::Error e = platform::borrowAccount(account)) {
      throw RunError::accessError(platform::fullPath("."), kExitNoPermission,
                                  "started as root, the run could not act as " + account.name +
                                      " (" + e.text + "); nothing more was written");
    }
  }
  ~Borrowed() { platform::endBorrowedAccount(); }
  Borrowed(const Borrowed&) = delete;
  Borrowed& operator=(const Borrowed&) = delete;
};

}  // namespace

FileOpsAs::FileOpsAs(const platform::Account& account, FileOps& inner)
    : account_(account), inner_(inner) {}

platform::FileStatus FileOpsAs::statusOf(const std::string& path, platform::Links links,
                                         platform::Error* error) {
  Borrowed as(account_);
  return inner_.statusOf(path, links, error);
}
platform::FileStatus FileOpsAs::statusOf(platform::FileHandle file, platform::Error* error) {
  return inner_.statusOf(file, error);
}
platform::ReadResult FileOpsAs::readWholeFile(const std::string& path, std::size_t most,
                                              platform::Links links) {
  Borrowed as(account_);
  return inner_.readWholeFile(path, most, links);
}
std::optional<std::string> FileOpsAs::readLink(const std::string& path) {
  Borrowed as(account_);
  return inner_.readLink(path);
}
std::optional<std::vector<std::string>> FileOpsAs::listFolder(const std::string& folder) {
  Borrowed as(account_);
  return inner_.listFolder(folder);
}
std::size_t FileOpsAs::longestName(const std::string& folder) {
  Borrowed as(account_);
  return inner_.longestName(folder);
}
platform::Error FileOpsAs::checkWritable(const std::string& path) {
  Borrowed as(account_);
  return inner_.checkWritable(path);
}
platform::Error FileOpsAs::checkRenamable(const std::string& path) {
  Borrowed as(account_);
  return inner_.checkRenamable(path);
}
platform::Error FileOpsAs::createNewFile(const std::string& path, unsigned mode,
                                         platform::FileHandle& file) {
  Borrowed as(account_);
  return inner_.createNewFile(path, mode, file);
}
platform::Error FileOpsAs::openForWriting(const std::string& path, platform::FileHandle& file) {
  Borrowed as(account_);
  return inner_.openForWriting(path, file);
}
platform::Written FileOpsAs::writeSome(platform::FileHandle file, const char* data,
                                       std::size_t size) {
  return inner_.writeSome(file, data, size);
}
void FileOpsAs::startWriteBack(platform::FileHandle file) {
  inner_.startWriteBack(file);
}
platform::Error FileOpsAs::syncFile(platform::FileHandle file) {
  return inner_.syncFile(file);
}
platform::Error FileOpsAs::closeFile(platform::FileHandle file) {
  return inner_.closeFile(file);
}
platform::Error FileOpsAs::openFolder(const std::string& folder, platform::FileHandle& handle) {
  Borrowed as(account_);
  return inner_.openFolder(folder, handle);
}
platform::Error FileOpsAs::keepOwnerAndMode(platform::FileHandle file,
                                            const platform::FileStatus& old) {
  Borrowed as(account_);
  return inner_.keepOwnerAndMode(file, old);
}
void FileOpsAs::keepExtendedAttributes(const std::string& from, platform::FileHandle file) {
  Borrowed as(account_);
  inner_.keepExtendedAttributes(from, file);
}
platform::Error FileOpsAs::renameOver(const std::string& from, const std::string& to) {
  Borrowed as(account_);
  return inner_.renameOver(from, to);
}
platform::Error FileOpsAs::linkFile(const std::string& existing, const std::string& name) {
  Borrowed as(account_);
  return inner_.linkFile(existing, name);
}
platform::Error FileOpsAs::removeFile(const std::string& path) {
  Borrowed as(account_);
  return inner_.removeFile(path);
}
platform::Error FileOpsAs::makeFolder(const std::string& path) {
  Borrowed as(account_);
  return inner_.makeFolder(path);
}
platform::Error FileOpsAs::tryLockFolder(const std::string& folder, platform::FileHandle& held) {
  Borrowed as(account_);
  return inner_.tryLockFolder(folder, held);
}
unsigned FileOpsAs::currentUser() {
  return account_.user;
}

// ---- Where a page another user named may go ----

namespace {

bool mayWrite(const platform::Account& account, const platform::FileStatus& st) {
  if (st.owner == account.user) return true;  // the owner may give itself the right
  const bool inGroup =
      std::find(account.groups.begin(), account.groups.end(), st.group) != account.groups.end();
  return inGroup ? (st.mode & 020) != 0 : (st.mode & 002) != 0;
}

// Whether only root can change what each folder from the root down to
// `folder` (a full path with no link) holds: root's, and no one else may
// write it, or only its own entries (the sticky bit of /tmp) on the way.
bool onlyRootChanges(const std::string& folder) {
  std::string at = folder;
  for (bool last = true;; last = false) {
    const platform::FileStatus st = fileOps().statusOf(at, platform::Links::Keep);
    if (!st.exists || st.kind != platform::FileKind::Folder || st.owner != 0) return false;
    const bool othersWrite = (st.mode & kGroupOrOthersWrite) != 0;
    if (othersWrite && (last || !(st.mode & 01000))) return false;
    if (at.size() <= platform::rootLength(at)) return true;
    at = splitPath(at).folder;
  }
}

}  // namespace

PagePlace placeNamedPage(const std::string& path, const platform::Account& account,
                         const std::string& namedBy) {
  const std::string target = followLinks(resolvePath(path), path);
  const PathParts parts = splitPath(target);
  const std::string folder = platform::fullPath(parts.folder);
  const platform::FileStatus folderStatus = fileOps().statusOf(folder, platform::Links::Follow);
  if (folderStatus.exists && mayWrite(account, folderStatus)) return {path, true};
  const std::string exact = joinPath(folder, parts.name);
  const platform::FileStatus file = fileOps().statusOf(exact, platform::Links::Keep);
  const bool replaceable = file.exists && (file.kind == platform::FileKind::Regular ||
                                           file.kind == platform::FileKind::CharDevice);
  if (replaceable && platform::rootLength(folder) > 0 && onlyRootChanges(folder) &&
      mayWrite(account, file)) {
    return {exact, false};
  }
  throw RunError::accessError(
      path, kExitNoPermission,
      "named by " + namedBy + ", which " + account.name + " can write, and " + account.name +
          " may not write it; a root run writes a page only where the user who names it could; "
          "nothing was changed; give the page's folder to " +
          account.name + ", or run it as " + account.name + " (crontab -u " + account.name +
          " -e)");
}

}  // namespace qx
