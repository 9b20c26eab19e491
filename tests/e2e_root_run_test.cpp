// Root's runs on boards where other users own or can write the game: the
// programs started by root, with real users made for the test, must never
// write as root anything those users could have planted or named.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "tests/program_fixture.h"

namespace qx::test {
namespace {

// The test's own users and groups: the game's user, a second member of the
// board's group, and a user whose name the game user's name begins.
constexpr const char* kGameUser = "qxgame";
constexpr const char* kOtherUser = "qxother";
constexpr const char* kPrefixUser = "qxgamers";
constexpr const char* kBoardGroup = "qxbbs";
constexpr const char* kPrefixGroup = "qxpages";

int sh(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str());
}

unsigned idOf(const std::string& what, const std::string& name) {
  const std::string command =
      what == "g" ? "getent group " + name + " | cut -d: -f3" : "id -u " + name + " 2>/dev/null";
  FILE* out = ::popen(command.c_str(), "r");
  unsigned id = 0;
  if (out) {
    if (std::fscanf(out, "%u", &id) != 1) id = 0;
    ::pclose(out);
  }
  EXPECT_NE(id, 0u) << "no id for " << name;
  return id;
}

void removeUsers() {
  for (const char* user : {kGameUser, kOtherUser, kPrefixUser}) sh(std::string("userdel ") + user);
  for (const char* group : {kGameUser, kOtherUser, kPrefixUser, kBoardGroup, kPrefixGroup}) {
    sh(std::string("groupdel ") + group);
  }
}

class RootRun : public Programs {
 protected:
  static void SetUpTestSuite() {
    if (::geteuid() != 0) return;
    // The users are the machine's: a second run of these tests at the same
    // time (another build's) waits until this one has removed them. The lock
    // is taken on /etc itself, so no file is left behind for it.
    usersLock_ = ::open("/etc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (usersLock_ < 0 || ::flock(usersLock_, LOCK_EX) != 0) return;
    removeUsers();
    made_ = sh(std::string("groupadd ") + kBoardGroup) == 0 &&
            sh(std::string("groupadd ") + kPrefixGroup) == 0 &&
            sh(std::string("useradd -M -U -s /usr/sbin/nologin -G ") + kBoardGroup + " " +
               kGameUser) == 0 &&
            sh(std::string("useradd -M -U -s /usr/sbin/nologin -G ") + kBoardGroup + " " +
               kOtherUser) == 0 &&
            sh(std::string("useradd -M -U -s /usr/sbin/nologin -G ") + kPrefixGroup + " " +
               kPrefixUser) == 0;
  }
  static void TearDownTestSuite() {
    if (::geteuid() == 0 && made_) removeUsers();
    if (usersLock_ >= 0) ::close(usersLock_);
  }

  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root";
    if (!made_) GTEST_SKIP() << "useradd and groupadd could not make the test's users";
    Programs::SetUp();
    game_ = idOf("u", kGameUser);
    other_ = idOf("u", kOtherUser);
    board_ = idOf("g", kBoardGroup);
    pagesGroup_ = idOf("g", kPrefixGroup);
    ::chmod(dir_.c_str(), 0755);  // the test's users reach what is below it
    ASSERT_EQ(unreachableBy(game_, game_, dir_), "");
    std::filesystem::create_directory("game");
    copyFolder(QX_SAMPLE_DIR, game());
    // Root's own place: a folder and a file no other user may write.
    std::filesystem::create_directory("vault");
    ::chmod("vault", 0700);
    write("vault/secret", "root's own");
    ::chmod("vault/secret", 0600);
  }

  std::string game() const { return dir_ + "/game"; }
  std::string secret() const { return dir_ + "/vault/secret"; }

  // The game as its user owns it, in a folder of `owner`:`group` and `mode`.
  void ownGame(unsigned owner, unsigned group, unsigned mode) {
    for (const auto& [name, bytes] : snapshot(game())) {
      const std::string path = game() + "/" + name;
      ASSERT_EQ(::chown(path.c_str(), game_, game_), 0);
      ::chmod(path.c_str(), 0644);
    }
    ASSERT_EQ(::chown(game().c_str(), owner, group), 0);
    ASSERT_EQ(::chmod(game().c_str(), mode), 0);
  }

  void config(const std::string& plain, const std::string& ansi) {
    const std::string path = game() + "/TALLYGEN.CFG";
    write(path, crlf({"The Harbour Light BBS", plain, ansi, "10"}));
    ASSERT_EQ(::chown(path.c_str(), game_, game_), 0);
  }

  // Root's run, on the real clock: a run that becomes another user cannot
  // reach the frozen clock's shared state.
  ProcessResult run(const char* program, std::vector<std::string> prefix = {}) {
    ProcessOptions o;
    o.cwd = game();
    o.prefix = std::move(prefix);
    return runProcess(program, {}, o);
  }

  std::map<std::string, std::string> gameFiles() {
    auto s = snapshot(game());
    return {s.begin(), s.end()};
  }

  static unsigned ownerOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_uid;
  }

  static inline bool made_ = false;
  static inline int usersLock_ = -1;
  unsigned game_ = 0, other_ = 0, board_ = 0, pagesGroup_ = 0;
};

// Root's folder, the game user's files: TALLYGEN.CFG is that user's, so each
// page goes only where that user could write it.
TEST_F(RootRun, PagesTheGameUserNamesGoOnlyWhereThatUserCouldWrite) {
  ownGame(0, 0, 0755);
  std::filesystem::create_directory("own");
  ASSERT_EQ(::chown("own", game_, game_), 0);
  std::filesystem::create_directory("bbs");
  ASSERT_EQ(::chown("bbs", 0, board_), 0);
  ::chmod("bbs", 0775);  // the board's group writes here, root's other groups do not count
  std::filesystem::create_directory("rootgroup");
  ::chmod("rootgroup", 0775);
  std::filesystem::create_directory("prefix");
  ASSERT_EQ(::chown("prefix", 0, pagesGroup_), 0);
  ::chmod("prefix", 0775);  // only the user whose name begins like the game user's is a member
  ASSERT_EQ(::symlink(secret().c_str(), "own/link"), 0);
  ASSERT_EQ(::lchown("own/link", game_, game_), 0);
  write(game() + "/BULLETIN.TXT", "last night's");
  ASSERT_EQ(::chown((game() + "/BULLETIN.TXT").c_str(), game_, game_), 0);
  // The game user's pages in root's folders, reached through a folder anyone
  // may add to: with the sticky bit (as /tmp) no one else can swap what is
  // in it, without it anyone can.
  for (const char* open : {"sticky", "open"}) {
    std::filesystem::create_directories(std::string(open) + "/inner");
    ::chmod(open, std::string(open) == "sticky" ? 01777 : 0777);
    write(std::string(open) + "/inner/PAGE.TXT", "last night's");
    ASSERT_EQ(::chown((std::string(open) + "/inner/PAGE.TXT").c_str(), game_, game_), 0);
  }
  // The game user's page that the user made read-only: root could write it,
  // the user may not.
  write("own/KEEP.TXT", "kept as it is");
  ASSERT_EQ(::chown("own/KEEP.TXT", game_, game_), 0);
  ::chmod("own/KEEP.TXT", 0444);

  struct Row {
    const char* what;
    std::string page;  // the plain bulletin's path; the ANSI one goes to the game user's folder
    int status;
    const char* says;
  };
  const Row rows[] = {
      {"a root-only file in a root-only folder", secret(), 77,
       "named by TALLYGEN.CFG, which qxgame can write, and qxgame may not write it"},
      {"a new file in a root-only folder", dir_ + "/vault/new", 77, "may not write it"},
      {"a folder of root's group", dir_ + "/rootgroup/BULLETIN.TXT", 77, "may not write it"},
      {"a folder of a group only a prefix of the name is in", dir_ + "/prefix/BULLETIN.TXT", 77,
       "may not write it"},
      {"the game user's link to root's file", dir_ + "/own/link", 77, "may not write it"},
      {"the game user's read-only page", dir_ + "/own/KEEP.TXT", 73,
       "(read-only): owned by qxgame, mode 0444; running as qxgame"},
      {"the game user's page under a folder anyone may add to", dir_ + "/open/inner/PAGE.TXT", 77,
       "may not write it"},
      {"the game user's page under a sticky folder", dir_ + "/sticky/inner/PAGE.TXT", 0, ""},
      {"the game user's own folder", dir_ + "/own/BULLETIN.TXT", 0, ""},
      {"a folder the game user's second group writes", dir_ + "/bbs/BULLETIN.TXT", 0, ""},
      {"the game user's file in root's game folder", "BULLETIN.TXT", 0, ""},
      {"a device anyone may write", "/dev/null", 0, ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    config(row.page, dir_ + "/own/BULLETIN.ANS");
    const auto before = gameFiles();
    const ProcessResult t = run(tallygenPath());
    EXPECT_EQ(t.exitStatus, row.status) << t.err;
    EXPECT_NE(t.err.find(row.says), std::string::npos) << t.err;
    EXPECT_EQ(read(secret()), "root's own");
    EXPECT_FALSE(exists("vault/new"));
    EXPECT_FALSE(exists("rootgroup/BULLETIN.TXT"));
    EXPECT_FALSE(exists("prefix/BULLETIN.TXT"));
    EXPECT_EQ(read("own/KEEP.TXT"), "kept as it is");
    EXPECT_EQ(read("open/inner/PAGE.TXT"), "last night's");
    if (row.status == 77) {
      EXPECT_EQ(gameFiles(), before) << "a refused run changed the game folder";
    }
    if (row.status != 0) continue;
    EXPECT_EQ(ownerOf(game() + "/TALLYGEN.DAT"), game_);
    EXPECT_EQ(ownerOf(dir_ + "/own/BULLETIN.ANS"), game_);
    if (row.page != "/dev/null") {
      const std::string page = row.page[0] == '/' ? row.page : game() + "/" + row.page;
      EXPECT_EQ(ownerOf(page), game_) << "a page the game user named is not that user's";
      EXPECT_EQ(read(page).rfind("Current Standings", 0), 0u);
    }
  }
}

// The ANSI bulletin and the web files are named by the same file, and each
// goes only where the game user could write it, as the plain one does.
TEST_F(RootRun, EveryPageTheConfigurationNamesIsHeldToTheSameRule) {
  ownGame(0, 0, 0755);
  std::filesystem::create_directory("own");
  ASSERT_EQ(::chown("own", game_, game_), 0);
  const std::string own = dir_ + "/own/";
  const std::string cfg = game() + "/TALLYGEN.CFG";
  const std::vector<std::string> lines[] = {
      {"The Harbour Light BBS", own + "B.TXT", secret(), "10"},
      {"The Harbour Light BBS", own + "B.TXT", own + "B.ANS", "10", "HTML=" + secret()},
      {"The Harbour Light BBS", own + "B.TXT", own + "B.ANS", "10", "json = " + secret()},
  };
  for (const auto& config : lines) {
    SCOPED_TRACE(config.back());
    write(cfg, crlf(config));
    ASSERT_EQ(::chown(cfg.c_str(), game_, game_), 0);
    const auto before = gameFiles();
    const ProcessResult t = run(tallygenPath());
    EXPECT_EQ(t.exitStatus, 77) << t.err;
    EXPECT_NE(t.err.find(secret() + ": Path/File access error (named by TALLYGEN.CFG"),
              std::string::npos)
        << t.err;
    EXPECT_EQ(read(secret()), "root's own");
    EXPECT_EQ(gameFiles(), before);
    EXPECT_FALSE(exists("own/B.TXT"));
  }
  // TALLYGEN.CFG as another user's link to the game user's file: the link
  // and the file it reaches both name the pages, so two users answer for them.
  write(own + "TALLYGEN.CFG", crlf(lines[0]));
  ASSERT_EQ(::chown((own + "TALLYGEN.CFG").c_str(), game_, game_), 0);
  std::filesystem::remove(cfg);
  ASSERT_EQ(::symlink((own + "TALLYGEN.CFG").c_str(), cfg.c_str()), 0);
  ASSERT_EQ(::lchown(cfg.c_str(), other_, other_), 0);
  const auto before = gameFiles();
  const ProcessResult t = run(tallygenPath());
  EXPECT_EQ(t.exitStatus, 77) << t.err;
  EXPECT_NE(t.err.find("belong to several users (qxother, qxgame)"), std::string::npos) << t.err;
  EXPECT_EQ(read(secret()), "root's own");
  EXPECT_EQ(gameFiles(), before);
  // Root's own link to the game user's file: the file's owner answers for
  // what it names, and the link's own mode (always 0777) means nothing.
  ASSERT_EQ(::lchown(cfg.c_str(), 0, 0), 0);
  const ProcessResult r = run(tallygenPath());
  EXPECT_EQ(r.exitStatus, 77) << r.err;
  EXPECT_NE(r.err.find(secret() + ": Path/File access error (named by TALLYGEN.CFG, which qxgame "
                                  "can write"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(read(secret()), "root's own");
  EXPECT_EQ(gameFiles(), before);
}

// A folder others than root can write: root's run becomes the one user who
// owns the game, with that user's groups only, or is refused with 77 before
// any file is touched.
TEST_F(RootRun, AFolderOthersCanWriteMakesTheRunItsOneUserOrIsRefused) {
  std::filesystem::create_directory("bbs");
  ASSERT_EQ(::chown("bbs", 0, board_), 0);
  ::chmod("bbs", 02770);

  struct Row {
    const char* what;
    unsigned folderOwner;
    unsigned folderMode;
    std::function<void()> plant;
    int status;
    std::vector<std::string> says;
  };
  const Row rows[] = {
      {"the board's group folder, the game user's files", 0, 02775, [] {}, 0, {}},
      {"the game user's own folder", game_, 0755, [] {}, 0, {}},
      {"a second member swaps stock.dat and TALLYGEN.DAT for links to root's file",
       0,
       02775,
       [this] {
         for (const char* name : {"stock.dat", "TALLYGEN.DAT"}) {
           const std::string path = game() + "/" + name;
           ::unlink(path.c_str());
           ASSERT_EQ(::symlink(secret().c_str(), path.c_str()), 0);
           ASSERT_EQ(::lchown(path.c_str(), other_, other_), 0);
         }
       },
       77,
       {"owner root, mode 2775", "several users", "qxgame", "qxother", "crontab -u USER",
        "nothing was changed"}},
      {"root's file where the board's group writes",
       0,
       02775,
       [this] { ASSERT_EQ(::chown((game() + "/qrvuser.dat").c_str(), 0, 0), 0); },
       77,
       {"root's file qrvuser.dat", "crontab -u qxgame -e"}},
      {"a file of another user in the game user's folder",
       game_,
       0755,
       [this] { ASSERT_EQ(::chown((game() + "/dayfile.dat").c_str(), other_, other_), 0); },
       77,
       {"several users"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    std::filesystem::remove("bbs/BULLETIN.ANS");
    std::filesystem::remove_all(game());
    std::filesystem::create_directory(game());
    copyFolder(QX_SAMPLE_DIR, game());
    ownGame(row.folderOwner, board_, row.folderMode);
    config("BULLETIN.TXT", dir_ + "/bbs/BULLETIN.ANS");
    row.plant();
    const auto before = gameFiles();
    const ProcessResult m = run(midnightPath());
    const ProcessResult t = run(tallygenPath());
    EXPECT_EQ(read(secret()), "root's own");
    for (const auto* r : {&m, &t}) {
      EXPECT_EQ(r->exitStatus, row.status) << r->err;
      for (const auto& part : row.says) EXPECT_NE(r->err.find(part), std::string::npos) << r->err;
    }
    if (row.status != 0) {
      EXPECT_EQ(gameFiles(), before) << "a refused run changed the game folder";
      EXPECT_FALSE(exists("bbs/BULLETIN.ANS"));
      continue;
    }
    EXPECT_NE(gameFiles().at("stock.dat"), before.at("stock.dat"));
    for (const auto& [name, bytes] : gameFiles()) {
      EXPECT_EQ(ownerOf(game() + "/" + name), game_) << name;
    }
    // Written through the game user's second group, as that user.
    EXPECT_EQ(ownerOf(dir_ + "/bbs/BULLETIN.ANS"), game_);
  }
}

// The kept nights are put back as the game's files, so MIDNIGHT.BAK is held
// to the game folder's rule: in root's own folder a root run makes it for
// root alone, whatever the umask, and refuses one that others can write; in
// a folder the game's user writes, it counts as one of that user's files.
TEST_F(RootRun, AKeptNightsFolderOthersCanWriteIsRefused) {
  struct Row {
    const char* what;
    unsigned folderOwner, folderMode;
    unsigned keptOwner;
    unsigned keptMode;
    int status;
    std::vector<std::string> says;
  };
  const Row rows[] = {
      {"root's folder, the game user's MIDNIGHT.BAK",
       0,
       0755,
       game_,
       0755,
       77,
       {"MIDNIGHT.BAK (owner qxgame, mode 0755) can be written by others than root",
        "nothing was changed"}},
      {"root's folder, root's MIDNIGHT.BAK its group may write",
       0,
       0755,
       0,
       0775,
       77,
       {"MIDNIGHT.BAK (owner root, mode 0775)"}},
      {"the board's group folder, a second member's MIDNIGHT.BAK",
       0,
       02775,
       other_,
       0755,
       77,
       {"several users", "qxgame", "qxother"}},
      {"the board's group folder, the game user's MIDNIGHT.BAK", 0, 02775, game_, 0755, 0, {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    std::filesystem::remove_all(game());
    std::filesystem::create_directory(game());
    copyFolder(QX_SAMPLE_DIR, game());
    ownGame(row.folderOwner, board_, row.folderMode);
    const std::string kept = game() + "/MIDNIGHT.BAK";
    ASSERT_EQ(::mkdir(kept.c_str(), 0700), 0);
    ASSERT_EQ(::chown(kept.c_str(), row.keptOwner, row.keptOwner == 0 ? 0 : row.keptOwner), 0);
    ASSERT_EQ(::chmod(kept.c_str(), row.keptMode), 0);
    const auto before = gameFiles();
    ProcessOptions o;
    o.cwd = game();
    const ProcessResult check = runProcess(midnightPath(), {"--check"}, o);
    const ProcessResult night = run(midnightPath());
    EXPECT_EQ(night.exitStatus, row.status) << night.err;
    EXPECT_EQ(check.exitStatus, row.status) << check.out;
    for (const auto& part : row.says) {
      EXPECT_NE(night.err.find(part), std::string::npos) << night.err;
      EXPECT_NE(check.out.find(part), std::string::npos) << check.out;
    }
    if (row.status != 0) {
      EXPECT_EQ(gameFiles(), before) << "a refused run changed the game folder";
      EXPECT_TRUE(std::filesystem::is_empty(kept));
      EXPECT_EQ(runProcess(midnightPath(), {"--restore", "12-21-2026"}, o).exitStatus, 77);
      continue;
    }
    EXPECT_FALSE(std::filesystem::is_empty(kept));
  }

  // Root's own folder: the first night makes MIDNIGHT.BAK root's alone under
  // a umask that lets the group write, and the next night is not refused.
  std::filesystem::remove_all(game());
  std::filesystem::create_directory(game());
  copyFolder(QX_SAMPLE_DIR, game());
  ownGame(0, 0, 0755);
  const mode_t umaskBefore = ::umask(002);
  const ProcessResult first = run(midnightPath());
  ::umask(umaskBefore);
  ASSERT_EQ(first.exitStatus, 0) << first.err;
  struct stat st {};
  ASSERT_EQ(::lstat((game() + "/MIDNIGHT.BAK").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 0u);
  EXPECT_EQ(st.st_mode & 07777, 0755u);
  // Its day file a night back again, so the next night updates too.
  write(game() + "/dayfile.dat", "12-21-2026" + read(game() + "/dayfile.dat").substr(10));
  const ProcessResult second = run(midnightPath());
  EXPECT_EQ(second.exitStatus, 0) << second.err;
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(game() + "/MIDNIGHT.BAK"),
                          std::filesystem::directory_iterator()),
            6);
}

// An account the run would take on that cannot be read whole is refused: it
// never becomes root's group or root's user. Each /etc/passwd is put in place
// for the run alone, in a mount namespace of its own.
TEST_F(RootRun, AnAccountThatCannotBeReadWholeIsRefused) {
  if (sh("unshare -m true") != 0) GTEST_SKIP() << "cannot make a mount namespace";
  std::string passwd;
  {
    std::ifstream in("/etc/passwd");
    passwd.assign(std::istreambuf_iterator<char>(in), {});
  }
  const std::string uid = std::to_string(game_);
  const std::string gid = std::to_string(idOf("g", kGameUser));
  const std::string home = ":qx:/nonexistent:/usr/sbin/nologin\n";
  struct Row {
    const char* what;
    std::string line;  // the game user's line, in place of the real one
    const char* says;
    std::string groupLine = "";  // a line added to /etc/group
  };
  const Row rows[] = {
      {"an empty group field", "qxgame:x:" + uid + ":" + home, "has an empty group field"},
      {"a group that is no number", "qxgame:x:" + uid + ":bbs" + home,
       "has a group that is no number"},
      {"a line cut short", "qxgame:x:" + uid + ":" + gid + "\n", "fields, not 7"},
      {"a group not listed", "qxgame:x:" + uid + ":" + "4000123" + home,
       "is not listed in /etc/group"},
      {"no line at all", "", "is not listed in /etc/passwd"},
      {"a field too many", "qxgame:x:" + uid + ":" + gid + home.substr(0, home.size() - 1) + ":\n",
       "has 8 fields, not 7"},
      {"the group number that means no change", "qxgame:x:" + uid + ":4294967295" + home,
       "has a group that is no number"},
      {"a group past the largest number", "qxgame:x:" + uid + ":4294967296" + home,
       "has a group that is no number"},
      {"a group that lists the user without its number", "qxgame:x:" + uid + ":" + gid + home,
       "lists qxgame without a group number", "qxbroken:x::qxother,qxgame\n"},
  };
  std::string group;
  {
    std::ifstream in("/etc/group");
    group.assign(std::istreambuf_iterator<char>(in), {});
  }
  ownGame(game_, 0, 0755);
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    std::string fake;
    std::istringstream lines(passwd);
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind(std::string(kGameUser) + ":", 0) != 0) fake += line + "\n";
    }
    fake += row.line;
    write("passwd", fake);
    write("group", group + row.groupLine);
    const std::vector<std::string> prefix = {"unshare", "-m", "sh", "-c",
                                             "mount --bind " + dir_ +
                                                 "/passwd /etc/passwd && mount --bind " + dir_ +
                                                 "/group /etc/group && exec \"$0\" \"$@\""};
    const auto before = gameFiles();
    for (const char* program : {midnightPath(), tallygenPath()}) {
      const ProcessResult r = run(program, prefix);
      EXPECT_EQ(r.exitStatus, 77) << r.err;
      EXPECT_NE(r.err.find(row.says), std::string::npos) << r.err;
      EXPECT_NE(r.err.find("cannot be read whole"), std::string::npos) << r.err;
    }
    EXPECT_EQ(gameFiles(), before);
  }
}

}  // namespace
}  // namespace qx::test
