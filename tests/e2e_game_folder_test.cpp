// Faults in the game folder: a stopped update followed by a day
// of play, bulletins aimed at game files, special files, links, root's
// crontab, two runs at once and inputs of absurd size.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <thread>

#include "files/commit_record.h"
#include "game/run_error.h"
#include "tests/program_fixture.h"

namespace qx::test {
namespace {

constexpr const char* kNight = "2026-12-22 00:05:00";
constexpr const char* kMorning = "2026-12-22 00:10:00";

class Board : public Programs {
 protected:
  // What an uninterrupted run writes, from a copy of the sample game of its own.
  std::map<std::string, std::string> uninterrupted(bool withTallygen,
                                                   const std::string& tallyTime = kMorning) {
    ScratchCopy copy;
    ProcessOptions o;
    o.cwd = copy.dir;
    o.fakeTime = kNight;
    EXPECT_EQ(runProcess(midnightPath(), {}, o).exitStatus, 0);
    if (withTallygen) {
      o.fakeTime = tallyTime;
      EXPECT_EQ(runProcess(tallygenPath(), {}, o).exitStatus, 0);
    }
    auto files = snapshot(copy.dir);
    return {files.begin(), files.end()};
  }

  struct ScratchCopy {
    ScratchCopy() {
      char pattern[] = "/tmp/qxcopy-XXXXXX";
      dir = ::mkdtemp(pattern);
      copyFolder(QX_SAMPLE_DIR, dir);
    }
    ~ScratchCopy() { std::filesystem::remove_all(dir); }
    std::string dir;
  };

  // MIDNIGHT's new files made ready and recorded, then stopped after
  // `renamesDone` renames, as a kill or a power cut leaves them.
  void stoppedUpdate(int renamesDone, const std::map<std::string, std::string>& fresh) {
    StopBeforeRename ops(renamesDone + 2);  // the record's own rename comes first
    const std::vector<FileContent> update{{"dayfile.dat", fresh.at("dayfile.dat")},
                                          {"stock.dat", fresh.at("stock.dat")},
                                          {"qrvuser.dat", fresh.at("qrvuser.dat")}};
    EXPECT_THROW(
        {
          UsingFileOps use(ops);
          replaceFilesCommitted(update, kCommitRecord);
        },
        Stopped);
    ASSERT_TRUE(exists(kCommitRecord));
  }

  // What the game does when the first player trades: that record changes
  // (here it gains a "Z"). Returns the file as it then is.
  std::string tradeOnTheFirstPlayer() {
    std::string players = read("qrvuser.dat");
    players.insert(players.find("\r\n") + 2, "Z");
    write("qrvuser.dat", players);
    return players;
  }

  void tallyConfig(const std::string& plain, const std::string& ansi) {
    write("TALLYGEN.CFG", crlf({"The Harbour Light BBS", plain, ansi, "10"}));
  }

  std::map<std::string, std::string> files() {
    auto s = snapshot(dir_);
    return {s.begin(), s.end()};
  }
};

TEST_F(Board, AStoppedUpdateIsNeverReplayedOverADayOfPlay) {
  const auto fresh = uninterrupted(false);
  // Stopped before any rename; the game then recorded a trade.
  stoppedUpdate(0, fresh);
  tradeOnTheFirstPlayer();
  ProcessResult m = midnight(kNight);
  ASSERT_EQ(m.exitStatus, 0) << m.err;
  EXPECT_NE(m.err.find("MIDNIGHT: midnight.commit: an interrupted update was discarded "
                       "(qrvuser.dat has changed since); no game file was changed"),
            std::string::npos)
      << m.err;
  // Today's update ran on the traded file, and the trade is kept.
  EXPECT_EQ(splitCrlf(read("dayfile.dat"))[0], "12-22-2026");
  EXPECT_EQ(splitCrlf(read("qrvuser.dat"))[1].substr(0, 1), "Z");
  EXPECT_TRUE(noTemporaries());
}

// Killed between the renames, then a day of play on the files not yet
// renamed: the renamed ones are put back, so the game is whole at the night
// before with the play kept, and the next MIDNIGHT applies the night once.
TEST_F(Board, AHalfRenamedUpdateFollowedByPlayIsUndoneThenAppliedOnce) {
  const auto fresh = uninterrupted(false);
  const std::string oldDay = read("dayfile.dat"), oldStock = read("stock.dat");
  stoppedUpdate(2, fresh);  // the day and stock files new, the players old
  const std::string traded = tradeOnTheFirstPlayer();
  ProcessResult t = tallygen(kMorning);
  ASSERT_EQ(t.exitStatus, 0) << t.err;
  EXPECT_NE(t.err.find("TALLYGEN: midnight.commit: an interrupted update was undone "
                       "(qrvuser.dat has changed since): dayfile.dat, stock.dat were put back"),
            std::string::npos)
      << t.err;
  EXPECT_EQ(read("dayfile.dat"), oldDay);
  EXPECT_EQ(read("stock.dat"), oldStock);
  EXPECT_EQ(read("qrvuser.dat"), traded);
  ProcessResult m = midnight(kNight);
  ASSERT_EQ(m.exitStatus, 0) << m.err;
  EXPECT_EQ(m.err, "");
  EXPECT_EQ(splitCrlf(read("dayfile.dat"))[3], splitCrlf(oldDay)[2]) << "one update, not two";
  EXPECT_EQ(splitCrlf(read("qrvuser.dat"))[1].substr(0, 1), "Z");
  EXPECT_TRUE(noTemporaries());
}

TEST_F(Board, TallygenFinishesAHalfRenamedUpdateBeforeItReads) {
  const auto fresh = uninterrupted(true);
  stoppedUpdate(1, fresh);  // the day file is new, the stock file still old
  ProcessResult t = tallygen(kMorning);
  ASSERT_EQ(t.exitStatus, 0) << t.err;
  EXPECT_EQ(t.err, "");
  EXPECT_TRUE(files() == fresh) << "the pages show the finished update";
}

TEST_F(Board, ALostTemporaryFileMeansTheUpdateRunsOnceAfresh) {
  const auto fresh = uninterrupted(false);
  const std::string oldDay = read("dayfile.dat");
  stoppedUpdate(0, fresh);
  for (const auto& name : listing()) {
    if (name.rfind(".stock.dat.", 0) == 0 && name.find(".~tmp") != std::string::npos) {
      std::filesystem::remove(name);
    }
  }
  ProcessResult m = midnight(kNight);
  ASSERT_EQ(m.exitStatus, 0) << m.err;
  EXPECT_NE(m.err.find("the new stock.dat was lost or damaged"), std::string::npos) << m.err;
  // One update, not two: the index history moved down by one line.
  EXPECT_EQ(splitCrlf(read("dayfile.dat"))[3], splitCrlf(oldDay)[2]);
  EXPECT_TRUE(files() == fresh);
}

// A stopped update whose temporary files or kept versions are gone (deleted
// by hand, or never on disk after a power cut that kept only the record's
// rename), on nights that change qrvuser.dat and nights that leave it as it
// was. Every file holding the night before means the night runs; every file
// holding the new night means it is finished; only play on both nights stops.
TEST_F(Board, RecoveryIsJudgedByEachFilesBytes) {
  enum Gone { None, Temporaries, Kept, Both };
  struct Case {
    const char* what;
    int renamesDone;
    bool playersUnchanged;  // the night leaves qrvuser.dat as it was
    Gone gone;
    std::function<void()> play;  // what the game does before the next run
    int exitStatus;
    const char* says;                                 // on standard error; "" for nothing
    enum { Uninterrupted, Recorded, AsFound } after;  // what every file then holds
  };
  const Case cases[] = {
      {"only the record's rename on disk, a night without trades", 0, true, Both, [] {}, 0,
       "an interrupted update was discarded (the new dayfile.dat was lost or damaged); no game "
       "file was changed",
       Case::Uninterrupted},
      {"only the record's rename on disk", 0, false, Both, [] {}, 0,
       "an interrupted update was discarded (the new dayfile.dat was lost or damaged)",
       Case::Uninterrupted},
      {"every file renamed but qrvuser.dat, which the night leaves, all else deleted by hand", 2,
       true, Both, [] {}, 0, "", Case::Recorded},
      {"one file renamed, the kept versions deleted by hand, a night without trades", 1, true, Kept,
       [] {}, 0, "", Case::Recorded},
      {"one file renamed, the temporary files deleted by hand", 1, true, Temporaries, [] {}, 0,
       "an interrupted update was undone (the new stock.dat was lost or damaged): dayfile.dat "
       "was put back as before it",
       Case::Uninterrupted},
      {"one file renamed, everything deleted by hand", 1, false, Both, [] {}, 65,
       "Interrupted update cannot be finished or undone (dayfile.dat holds the new night; "
       "stock.dat holds the night before and its new version is gone",
       Case::AsFound},
      {"play on both nights", 2, false, None,
       [this] {
         write("stock.dat", read("stock.dat") + "Z");
         tradeOnTheFirstPlayer();
       },
       65,
       "Interrupted update cannot be finished or undone (dayfile.dat holds the new night; "
       "stock.dat holds the new night and was played on since; qrvuser.dat holds the night "
       "before and was played on since",
       Case::AsFound},
  };
  const auto fresh = uninterrupted(false);
  const auto game = files();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& name : listing()) std::filesystem::remove_all(name);
    for (const auto& [name, bytes] : game) write(name, bytes);
    auto recorded = fresh;
    if (c.playersUnchanged) recorded["qrvuser.dat"] = game.at("qrvuser.dat");
    stoppedUpdate(c.renamesDone, recorded);
    for (const auto& name : listing()) {
      const bool temporary = name.find(".~tmp") != std::string::npos && name[1] != 'm';
      const bool kept = name.find(".~old") != std::string::npos;
      if ((temporary && (c.gone == Temporaries || c.gone == Both)) ||
          (kept && (c.gone == Kept || c.gone == Both))) {
        std::filesystem::remove(name);
      }
    }
    c.play();
    const auto found = files();
    const std::vector<std::string> names = listing();
    ProcessResult m = midnight(kNight);
    EXPECT_EQ(m.exitStatus, c.exitStatus) << m.err;
    if (*c.says == '\0') {
      EXPECT_EQ(m.err, "");
    } else {
      EXPECT_NE(m.err.find(std::string("MIDNIGHT: midnight.commit: ") + c.says), std::string::npos)
          << m.err;
    }
    if (c.after == Case::AsFound) {
      EXPECT_TRUE(files() == found) << "a file changed";
      EXPECT_EQ(listing(), names) << "a file was removed";
      continue;
    }
    EXPECT_TRUE(files() == (c.after == Case::Recorded ? recorded : fresh)) << "not one night";
    EXPECT_TRUE(noTemporaries());
  }
}

TEST_F(Board, BulletinPathsNeverReachGameFiles) {
  std::filesystem::create_directory("sub");
  ::symlink("stock.dat", "link.txt");
  const char* paths[] = {"stock.dat",      "STOCK.DAT",      "./qrvuser.dat", "sub/../DAYFILE.DAT",
                         "news.dat",       "TALLYGEN.DAT",   "TALLYGEN.CFG",  "link.txt",
                         "./Tallygen.Dat", "midnight.commit"};
  for (const char* path : paths) {
    for (bool plain : {true, false}) {
      SCOPED_TRACE(std::string(path) + (plain ? " as the plain page" : " as the ANSI page"));
      plain ? tallyConfig(path, "BULLETIN.ANS") : tallyConfig("BULLETIN.TXT", path);
      auto before = files();
      ProcessResult t = tallygen(kMorning);
      EXPECT_EQ(t.exitStatus, 73);
      EXPECT_NE(t.err.find(std::string("TALLYGEN: ") + path + ": Path/File access error"),
                std::string::npos)
          << t.err;
      // The history is stored before the pages, as always; nothing else changes.
      auto after = files();
      before.erase("TALLYGEN.DAT");
      after.erase("TALLYGEN.DAT");
      EXPECT_TRUE(after == before) << "a file changed";
    }
  }
}

// A page named as the programs name their own temporary files and kept
// versions would be removed by a later run as a left-over: it is refused
// before any page is written, whichever line names it, and the file of that
// name is left as it is.
TEST_F(Board, PagesNamedLikeTheProgramsOwnFilesAreRefused) {
  std::filesystem::create_directory("sub");
  ::symlink(".BULLETIN.TXT.x1y2z3.~old", "page.txt");
  struct Case {
    const char* path;
    int line;    // of TALLYGEN.CFG: 2 and 3 the bulletins, 5 HTML= the web page, 6 JSON= the JSON
                 // file
    bool taken;  // a name of the sysop's own, written as usual
  };
  const Case cases[] = {
      {".BULLETIN.TXT.abc123.~tmp", 2, false},
      {".BULLETIN.ANS.~tmp", 3, false},
      {".standings.html.k2j9x0.~old", 5, false},
      {"sub/.standings.json.zzzzzz.~tmp", 6, false},
      {"page.txt", 2, false},                           // a link to such a name
      {"sub/.midnight.lock.3f9a0c1e.~take", 3, false},  // a takeover of the lock begun
      {"bulletin.~tmp", 2, true},
      {".hidden.ans", 3, true},
      {".x.ABCDEF.~old", 5, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " on line " + std::to_string(c.line));
    std::vector<std::string> lines{"The Harbour Light BBS", "BULLETIN.TXT",
                                   "BULLETIN.ANS",          "10",
                                   "HTML=standings.html",   "JSON=standings.json"};
    const char* keyword = c.line == 5 ? "HTML=" : c.line == 6 ? "JSON=" : "";
    lines[static_cast<std::size_t>(c.line - 1)] = keyword + std::string(c.path);
    write("TALLYGEN.CFG", crlf(lines));
    if (!c.taken) write(c.path, "the sysop's");
    auto before = files();
    ProcessResult t = tallygen(kMorning);
    if (c.taken) {
      EXPECT_EQ(t.exitStatus, 0) << t.err;
      EXPECT_TRUE(exists(c.path));
      std::filesystem::remove(c.path);
      continue;
    }
    EXPECT_EQ(t.exitStatus, 73);
    EXPECT_NE(
        t.err.find(std::string("TALLYGEN: ") + c.path + ": Bad file name or number (" +
                   (c.line == 2 && std::string(c.path) == "page.txt" ? "it reaches" : "named")),
        std::string::npos)
        << t.err;
    EXPECT_NE(t.err.find("a later run would remove it"), std::string::npos) << t.err;
    EXPECT_EQ(read(c.path), "the sysop's");
    // The history is stored before the pages, as always; no page is written.
    auto after = files();
    before.erase("TALLYGEN.DAT");
    after.erase("TALLYGEN.DAT");
    EXPECT_TRUE(after == before) << "a file changed";
    std::filesystem::remove(c.path);
  }
}

// What a failure says was or was not changed holds for the files: a page
// that cannot be written leaves the pages as they were, and TALLYGEN.DAT,
// which is stored before the pages, written; the message says both.
TEST_F(Board, APageThatCannotBeWrittenSaysWhatWasWritten) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  ASSERT_EQ(tallygen(kMorning).exitStatus, 0);  // the pages of an earlier run
  const std::string history = read("TALLYGEN.DAT");
  ASSERT_EQ(tallygen("2026-12-23 00:10:00").exitStatus, 0);
  const std::string nextHistory = read("TALLYGEN.DAT");
  for (bool plain : {true, false}) {
    SCOPED_TRACE(plain ? "/dev/full as the plain page" : "/dev/full as the ANSI page");
    write("TALLYGEN.DAT", history);
    tallyConfig("BULLETIN.TXT", "BULLETIN.ANS");
    ASSERT_EQ(tallygen(kMorning).exitStatus, 0);
    write("TALLYGEN.DAT", history);
    plain ? tallyConfig("/dev/full", "BULLETIN.ANS") : tallyConfig("BULLETIN.TXT", "/dev/full");
    auto before = files();
    ProcessResult t = tallygen("2026-12-23 00:10:00");
    EXPECT_EQ(t.exitStatus, 74);
    EXPECT_EQ(t.err,
              "TALLYGEN: /dev/full: Disk full (TALLYGEN.DAT was written; the pages were "
              "not)\n");
    auto after = files();
    EXPECT_EQ(after.at("TALLYGEN.DAT"), nextHistory) << "TALLYGEN.DAT was written";
    before.erase("TALLYGEN.DAT");
    after.erase("TALLYGEN.DAT");
    EXPECT_TRUE(after == before) << "a page changed";
    EXPECT_TRUE(noTemporaries());
  }
}

TEST_F(Board, OneBulletinNamedTwiceIsFileAlreadyOpen) {
  ::symlink("BULLETIN.TXT", "page.lnk");
  struct Case {
    const char *plain, *ansi;
  };
  const Case cases[] = {{"BULLETIN.TXT", "./BULLETIN.TXT"},
                        {"BULLETIN.TXT", "bulletin.txt"},
                        {"new.txt", "NEW.TXT"},
                        {"BULLETIN.TXT", "page.lnk"}};
  ASSERT_EQ(tallygen(kMorning).exitStatus, 0);  // the pages exist
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.plain) + " / " + c.ansi);
    tallyConfig(c.plain, c.ansi);
    const std::string page = read("BULLETIN.TXT"), ansi = read("BULLETIN.ANS");
    ProcessResult t = tallygen(kMorning);
    EXPECT_EQ(t.exitStatus, 73);
    EXPECT_NE(t.err.find(std::string("TALLYGEN: ") + c.ansi + ": File already open"),
              std::string::npos)
        << t.err;
    EXPECT_EQ(read("BULLETIN.TXT"), page);
    EXPECT_EQ(read("BULLETIN.ANS"), ansi);
    EXPECT_FALSE(exists("new.txt"));
    EXPECT_FALSE(exists("NEW.TXT"));
  }
}

TEST_F(Board, DevicesAndFifos) {
  // /dev/null as a page is a sysop's way to switch it off: it stays a device.
  tallyConfig("BULLETIN.TXT", "/dev/null");
  ProcessResult t = tallygen(kMorning);
  EXPECT_EQ(t.exitStatus, 0) << t.err;
  struct stat st;
  ASSERT_EQ(::stat("/dev/null", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));

  // A terminal as a page, in a run that has none (cron's): refused while the
  // pages are made, before either is written.
  if (::access("/usr/bin/setsid", X_OK) == 0) {
    tallyConfig("BULLETIN.TXT", "/dev/tty");
    write("BULLETIN.TXT", "last night's page");
    ProcessOptions noTerminal;
    noTerminal.prefix = {"/usr/bin/setsid", "-w"};
    t = tallygen(kMorning, {}, noTerminal);
    EXPECT_EQ(t.exitStatus, 73);
    EXPECT_NE(t.err.find("TALLYGEN: /dev/tty: Path/File access error (No such device or address: "
                         "a device this run cannot reach"),
              std::string::npos)
        << t.err;
    EXPECT_EQ(t.err.find("put back"), std::string::npos) << "a page was replaced first: " << t.err;
    EXPECT_EQ(read("BULLETIN.TXT"), "last night's page");
  }

  ASSERT_EQ(::mkfifo("pipe", 0666), 0);
  tallyConfig("BULLETIN.TXT", "pipe");
  t = tallygen(kMorning);
  EXPECT_EQ(t.exitStatus, 73);
  EXPECT_NE(t.err.find("TALLYGEN: pipe: Path/File access error (a FIFO"), std::string::npos)
      << t.err;
  ASSERT_EQ(::lstat("pipe", &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));

  // An input in a FIFO's place is refused at once, never waited on.
  tallyConfig("BULLETIN.TXT", "BULLETIN.ANS");
  std::filesystem::remove("stock.dat");
  ASSERT_EQ(::mkfifo("stock.dat", 0666), 0);
  ProcessOptions guard;
  guard.killAfterMicros = 2'000'000;  // a run that waited on the FIFO is killed
  for (bool isMidnight : {true, false}) {
    SCOPED_TRACE(isMidnight ? "MIDNIGHT" : "TALLYGEN");
    ProcessResult r = isMidnight ? midnight(kNight, guard) : tallygen(kMorning, {}, guard);
    EXPECT_EQ(r.exitStatus, 66);
    EXPECT_NE(r.err.find("stock.dat: Path/File access error (a FIFO, not a regular file)"),
              std::string::npos)
        << r.err;
  }
}

TEST_F(Board, HugeInputsAreRefusedUnread) {
  std::filesystem::remove("stock.dat");
  ASSERT_EQ(::symlink("/dev/zero", "stock.dat"), 0);
  ProcessResult m = midnight(kNight);
  EXPECT_EQ(m.exitStatus, 66);
  EXPECT_NE(m.err.find("MIDNIGHT: stock.dat: Path/File access error (a character device"),
            std::string::npos)
      << m.err;
  std::filesystem::remove("stock.dat");
  copyFolder(QX_SAMPLE_DIR, dir_);
  // A 2 GiB player file of NUL bytes, sparse so the test writes nothing.
  ASSERT_EQ(::truncate("qrvuser.dat", 2LL << 30), 0);
  for (bool isMidnight : {true, false}) {
    SCOPED_TRACE(isMidnight ? "MIDNIGHT" : "TALLYGEN");
    const auto start = std::chrono::steady_clock::now();
    ProcessResult r = isMidnight ? midnight(kNight) : tallygen(kMorning);
    EXPECT_EQ(r.exitStatus, 65);
    EXPECT_NE(r.err.find("qrvuser.dat: File too large"), std::string::npos) << r.err;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  }
}

TEST_F(Board, CaseTwinsStopBothPrograms) {
  write("DAYFILE.DAT", read("dayfile.dat"));
  const auto before = files();
  for (bool isMidnight : {true, false}) {
    SCOPED_TRACE(isMidnight ? "MIDNIGHT" : "TALLYGEN");
    ProcessResult r = isMidnight ? midnight(kNight) : tallygen(kMorning);
    EXPECT_EQ(r.exitStatus, 65);
    EXPECT_NE(r.err.find("Ambiguous file name (matches "), std::string::npos) << r.err;
    EXPECT_TRUE(files() == before) << "a file changed";
  }
}

TEST_F(Board, LinksStayLinks) {
  const auto fresh = uninterrupted(true);
  std::filesystem::create_directories("store");
  std::filesystem::create_directories("text");
  std::filesystem::rename("stock.dat", "store/stock.dat");
  ASSERT_EQ(::symlink("store/stock.dat", "stock.dat"), 0);
  std::filesystem::remove("BULLETIN.TXT");
  const std::string roundabout = "../" + dir_.substr(dir_.rfind('/') + 1) + "/text/BULLETIN.TXT";
  ASSERT_EQ(::symlink(roundabout.c_str(), "BULLETIN.TXT"), 0);
  ASSERT_EQ(midnight(kNight).exitStatus, 0);
  ProcessResult t = tallygen(kMorning);
  ASSERT_EQ(t.exitStatus, 0) << t.err;
  for (const char* link : {"stock.dat", "BULLETIN.TXT"}) {
    struct stat st;
    ASSERT_EQ(::lstat(link, &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << link;
  }
  EXPECT_EQ(read("store/stock.dat"), fresh.at("stock.dat"));
  EXPECT_EQ(read("text/BULLETIN.TXT"), fresh.at("BULLETIN.TXT"));
  EXPECT_TRUE(noTemporaries());
}

TEST_F(Board, RootsCrontabKeepsTheGameUsersFiles) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root";
  ASSERT_EQ(tallygen(kMorning).exitStatus, 0);  // the bulletins exist
  const auto names = listing();
  for (const auto& name : names) {
    ASSERT_EQ(::chown(name.c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chmod(name.c_str(), 0660), 0);
  }
  ASSERT_EQ(midnight(kNight).exitStatus, 0);
  ASSERT_EQ(tallygen(kMorning).exitStatus, 0);
  for (const auto& name : names) {
    struct stat st;
    ASSERT_EQ(::stat(name.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u) << name;
    EXPECT_EQ(st.st_gid, 65534u) << name;
    EXPECT_EQ(st.st_mode & 07777, 0660u) << name;
  }
}

// Root's run in the game user's folder acts as that user: links the game's
// user planted to root's files lead nowhere, and every file it makes is the
// game's, so the game user's own runs go on working.
TEST_F(Board, RootActsAsTheGameFoldersOwner) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root";
  ScratchGame rootsOwn;
  const std::string secret = rootsOwn.dir() + "/secret";
  std::filesystem::current_path(dir_);
  write(secret, "root's own");
  ::chmod(secret.c_str(), 0600);
  ::chmod(dir_.c_str(), 0755);
  ASSERT_EQ(::chown(dir_.c_str(), 65534, 65534), 0);
  ASSERT_EQ(unreachableBy(65534, 65534, dir_), "");
  for (const auto& name : listing()) ASSERT_EQ(::chown(name.c_str(), 65534, 65534), 0);
  std::string day = read("dayfile.dat");
  write("dayfile.dat", "01-01-1990" + day.substr(10));
  ::chown("dayfile.dat", 65534, 65534);
  ProcessOptions asRoot;
  asRoot.cwd = dir_;  // the real clock: a change of user leaves the frozen one behind

  // A first run as root, at set-up: the new files are the game user's.
  ProcessResult t = runProcess(tallygenPath(), {}, asRoot);
  ASSERT_EQ(t.exitStatus, 0) << t.err;
  for (const char* made : {"TALLYGEN.DAT", "BULLETIN.TXT", "BULLETIN.ANS"}) {
    struct stat st;
    ASSERT_EQ(::stat(made, &st), 0) << made;
    EXPECT_EQ(st.st_uid, 65534u) << made;
  }
  ProcessOptions asNobody = asRoot;
  asNobody.prefix = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
  t = runProcess(tallygenPath(), {}, asNobody);
  EXPECT_EQ(t.exitStatus, 0) << t.err;

  // Planted links to root's file, each where a run as root would write.
  for (const char* planted : {"TALLYGEN.DAT", "BULLETIN.TXT", "stock.dat"}) {
    SCOPED_TRACE(planted);
    const std::string kept = read(planted);
    ::unlink(planted);
    ASSERT_EQ(::symlink(secret.c_str(), planted), 0);
    ::lchown(planted, 65534, 65534);
    ProcessResult m = runProcess(midnightPath(), {}, asRoot);
    t = runProcess(tallygenPath(), {}, asRoot);
    EXPECT_NE(m.exitStatus == 0 && t.exitStatus == 0, true) << "a run followed the link";
    EXPECT_EQ(read(secret), "root's own");
    ::unlink(planted);
    write(planted, kept);
    ::chown(planted, 65534, 65534);
  }
}

// stock.dat bound over the game's file, as container volumes are: a rename
// over it would fail after the others, so the run refuses before any.
TEST_F(Board, AMountPointIsRefusedBeforeAnyRename) {
  if (::geteuid() != 0 || std::system("unshare -m true 2>/dev/null") != 0) {
    GTEST_SKIP() << "needs root and mount namespaces";
  }
  write("volume.dat", read("stock.dat"));
  const auto before = files();
  ProcessOptions o;
  o.cwd = dir_;
  o.fakeTime = kNight;
  o.prefix = {"unshare", "-m", "sh", "-c", "mount --bind volume.dat stock.dat && exec \"$0\""};
  ProcessResult m = runProcess(midnightPath(), {}, o);
  EXPECT_EQ(m.exitStatus, 73);
  EXPECT_NE(m.err.find("MIDNIGHT: stock.dat: Path/File access error (a mount point"),
            std::string::npos)
      << m.err;
  EXPECT_NE(m.err.find("nothing was changed"), std::string::npos) << m.err;
  EXPECT_TRUE(files() == before);
}

// A console text that never arrived (standard output on a full disk) is a
// failure, reported once the files are done.
TEST_F(Board, StandardOutputOnAFullDiskIsAFailure) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  ProcessOptions o;
  o.cwd = dir_;
  o.fakeTime = kMorning;
  o.prefix = {"sh", "-c", "exec \"$0\" \"$@\" >/dev/full"};
  ProcessResult t = runProcess(tallygenPath(), {}, o);
  EXPECT_EQ(t.exitStatus, 74);
  EXPECT_NE(t.err.find("TALLYGEN: standard output: Device I/O error"), std::string::npos) << t.err;
  EXPECT_TRUE(exists("BULLETIN.TXT"));
}

TEST_F(Board, ALongBulletinNameIsWritten) {
  const std::string name(250, 'p');
  tallyConfig(name, "BULLETIN.ANS");
  ProcessResult t = tallygen(kMorning);
  EXPECT_EQ(t.exitStatus, 0) << t.err;
  EXPECT_TRUE(exists(name));
}

TEST_F(Board, ASecondRunWaitsForTheFirstThenGivesUp) {
  int held = ::open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  const auto before = files();
  ProcessResult m, t;
  std::thread a([&] { m = midnight(kNight); });
  std::thread b([&] { t = tallygen(kMorning); });
  a.join();
  b.join();
  ::close(held);
  for (const ProcessResult* r : {&m, &t}) {
    EXPECT_EQ(r->exitStatus, 75);
    EXPECT_NE(r->err.find(": Game folder in use (another MIDNIGHT or TALLYGEN run did not end "
                          "within 5 seconds; nothing was changed)"),
              std::string::npos)
        << r->err;
  }
  // Waiting is said, not left silent; then nothing else of the run.
  EXPECT_EQ(t.out, "Waiting for another MIDNIGHT or TALLYGEN run to end...\n");
  EXPECT_TRUE(files() == before) << "a file changed";
}

TEST_F(Board, TwoRunsAtOnceTakeTurns) {
  const auto fresh = uninterrupted(true, "2026-12-22 00:10:00");
  const auto other = uninterrupted(true, "2026-12-22 00:10:07");
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    for (const auto& name : listing()) std::filesystem::remove_all(name);
    copyFolder(QX_SAMPLE_DIR, dir_);
    ProcessResult m1, m2;
    std::thread a([&] { m1 = midnight(kNight); });
    std::thread b([&] { m2 = midnight(kNight); });
    a.join();
    b.join();
    EXPECT_EQ(m1.exitStatus, 0) << m1.err;
    EXPECT_EQ(m2.exitStatus, 0) << m2.err;
    ProcessResult t1, t2;
    std::thread c([&] { t1 = tallygen("2026-12-22 00:10:00"); });
    std::thread d([&] { t2 = tallygen("2026-12-22 00:10:07"); });
    c.join();
    d.join();
    EXPECT_EQ(t1.exitStatus, 0) << t1.err;
    EXPECT_EQ(t2.exitStatus, 0) << t2.err;
    // Both pages come from the one run that ended last.
    auto now = files();
    const bool firstLast = now.at("BULLETIN.TXT") == fresh.at("BULLETIN.TXT");
    EXPECT_TRUE(now == (firstLast ? fresh : other)) << "files of two runs are mixed";
  }
}

}  // namespace
}  // namespace qx::test
