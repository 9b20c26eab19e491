// The last nights kept in MIDNIGHT.BAK: each night keeps the files it
// replaces, the oldest goes, a restore puts one back as a commit of its own
// and is itself kept, and a commit stopped at any step leaves its night whole
// or not listed, with the game files all of one night.

#include "files/kept_nights.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <set>

#include "files/commit_record.h"
#include "files/file_names.h"
#include "files/file_read.h"
#include "game/run_error.h"
#include "midnight/maintenance_run.h"
#include "midnight/night_restore.h"
#include "tests/scripted_file_ops.h"
#include "tests/test_support.h"

namespace qx {
namespace {

using Call = test::ScriptedFileOps::Call;
using Files = std::map<std::string, std::string>;

class KeptNights : public test::ScratchDir {
 protected:
  void SetUp() override {
    test::ScratchDir::SetUp();
    for (const char* name : {"stock.dat", "qrvuser.dat", "dayfile.dat", "news.dat"}) {
      write(name, test::sampleFile(name));
    }
  }
  // The three files a night keeps, as they are now.
  Files game() {
    Files f;
    for (const char* name : kKeptNightFiles) f[name] = read(name);
    return f;
  }
  static Files kept(const KeptNight& n) {
    Files f;
    for (std::size_t i = 0; i < n.files.size(); ++i) {
      f[kKeptNightFiles[i]] = readFileExactly(n.files[i]);
    }
    return f;
  }
  // A name in MIDNIGHT.BAK, written with the system's separator.
  static std::string inKept(const std::string& name) { return joinPath(kKeptNightsFolder, name); }
  static std::vector<std::string> names() {
    std::vector<std::string> n;
    for (const auto& k : listKeptNights()) n.push_back(k.name + (k.whole ? "" : " (not whole)"));
    return n;
  }
  void night(const std::string& date, int keep = kDefaultKeptNights) {
    test::FixedClock clock(date, "00:05:00", 300);
    SeededRandom random;
    NullPresenter presenter;
    MaintenanceEnv env{{clock, random}, presenter, keep};
    EXPECT_EQ(runMaintenance(env), 0);
  }
  std::string restore(const std::string& asked, const std::string& today) {
    test::FixedClock clock(today, "10:00:00", 36000);
    SeededRandom random;
    RunEnv env{clock, random};
    return restoreKeptNight(asked, env);
  }
};

TEST_F(KeptNights, AWeekAndMoreKeepsTheLastSevenEachAsBeforeItsNight) {
  std::map<std::string, Files> before;
  for (int day = 22; day <= 31; ++day) {
    const std::string date = "12-" + std::to_string(day) + "-2026";
    before["202612" + std::to_string(day)] = game();
    night(date);
  }
  // A second run of the last date changes nothing, and keeps nothing more.
  night("12-31-2026");
  EXPECT_EQ(names(), (std::vector<std::string>{"20261225", "20261226", "20261227", "20261228",
                                               "20261229", "20261230", "20261231"}));
  for (const auto& n : listKeptNights()) {
    SCOPED_TRACE(n.name);
    EXPECT_EQ(n.date, n.name.substr(4, 2) + "-" + n.name.substr(6, 2) + "-2026");
    EXPECT_EQ(kept(n), before[n.name]);
  }
  // Fewer asked for: the oldest go once the new night lands; none asked for:
  // no night is kept and none is removed.
  night("01-01-2027", 3);
  EXPECT_EQ(names(), (std::vector<std::string>{"20261230", "20261231", "20270101"}));
  night("01-02-2027", 0);
  EXPECT_EQ(names(), (std::vector<std::string>{"20261230", "20261231", "20270101"}));
}

TEST_F(KeptNights, ARestorePutsANightBackAndIsItselfKept) {
  std::map<std::string, Files> before;
  for (const char* date : {"12-22-2026", "12-23-2026", "12-24-2026"}) {
    before[date] = game();
    night(date);
  }
  const Files last = game();
  const std::string said = restore("12-23-2026", "12-24-2026");
  EXPECT_EQ(game(), before["12-23-2026"]);
  EXPECT_EQ(said,
            "MIDNIGHT: put back the night kept as " + inKept("20261223") +
                ", the files as they were before the night of 12-23-2026: dayfile.dat, "
                "stock.dat, qrvuser.dat.\n"
                "MIDNIGHT: the files it replaced are kept as " +
                inKept("20261224-2") +
                "; MIDNIGHT --restore 20261224-2 puts them back.\n"
                "MIDNIGHT: dayfile.dat is dated 12-22-2026 again, so the next MIDNIGHT on a later "
                "date moves the market on from there.\n");
  EXPECT_EQ(names(), (std::vector<std::string>{"20261222", "20261223", "20261224", "20261224-2"}));
  // The night it kept undoes it; a date names the last night of that date,
  // and a set's name that set alone, the first of its date among them.
  restore("20261224-2", "12-24-2026");
  EXPECT_EQ(game(), last);
  restore("12-24-2026", "12-24-2026");
  EXPECT_EQ(game(), before["12-23-2026"]);
  restore("20261224", "12-24-2026");
  EXPECT_EQ(game(), before["12-24-2026"]);
  restore("12-24-2026", "12-24-2026");
  EXPECT_EQ(game(), before["12-23-2026"]);
  // The next night runs as any night, from the files put back.
  const Files restored = game();
  night("12-25-2026");
  EXPECT_EQ(read("dayfile.dat").substr(0, 10), "12-25-2026");
  const std::vector<KeptNight> nights = listKeptNights();
  EXPECT_EQ(nights.back().name, "20261225");
  EXPECT_EQ(kept(nights.back()), restored);
}

// A game file the sysop lost is put back with the others: made where it is
// missing, and the files the restore replaced kept, though not as a night.
TEST_F(KeptNights, ARestorePutsBackAFileThatWasLost) {
  const Files before = game();
  night("12-22-2026");
  std::filesystem::remove("stock.dat");
  const std::string said = restore("12-22-2026", "12-23-2026");
  EXPECT_EQ(game(), before);
  EXPECT_NE(said.find("MIDNIGHT: stock.dat was missing and is made again; the files it replaced "
                      "are in " +
                      inKept("20261223") + ", not a whole night to put back.\n"),
            std::string::npos)
      << said;
  EXPECT_EQ(names(), (std::vector<std::string>{"20261222", "20261223 (not whole)"}));
  for (const char* f : {"dayfile.dat", "stock.dat", "qrvuser.dat"}) std::filesystem::remove(f);
  EXPECT_NE(restore("12-22-2026", "12-23-2026")
                .find("MIDNIGHT: dayfile.dat, stock.dat, qrvuser.dat were missing and are made "
                      "again.\n"),
            std::string::npos);
  EXPECT_EQ(game(), before);
}

TEST_F(KeptNights, ARestoreThatCannotBeIsRefusedWithNothingChanged) {
  night("12-22-2026");
  night("12-23-2026");
  struct Case {
    const char* what;
    const char* asked;
    std::function<void()> before;
    const char* failure;
    std::string file;
    int status;
    const char* detail = "nothing was changed";  // a part of the detail; null: unchecked
  };
  std::vector<Case> cases = {
      {"no date", "yesterday", [] {}, "Bad file name or number", "yesterday", kExitUsage},
      {"no such day", "02-30-2026", [] {}, "Bad file name or number", "02-30-2026", kExitUsage},
      {"a date not kept", "12-01-2026", [] {}, "File not found", inKept("12-01-2026"),
       kExitNoInput},
      {"a sequence not kept", "20261222-2", [] {}, "File not found", inKept("20261222-2"),
       kExitNoInput},
      {"a sequence led by a zero", "20261222-02", [] {}, "Bad file name or number", "20261222-02",
       kExitUsage},
      {"a night not whole", "12-22-2026",
       [] { std::filesystem::remove("MIDNIGHT.BAK/20261222.qrvuser.dat"); }, "File not found",
       inKept("12-22-2026"), kExitNoInput},
      {"a kept players file cut short", "12-23-2026",
       [this] { write("MIDNIGHT.BAK/20261223.qrvuser.dat", test::crlf({" 3"})); },
       "Input past end of file", inKept("20261223.qrvuser.dat"), kExitDataError},
      {"a kept file cut short", "12-23-2026",
       [this] { write("MIDNIGHT.BAK/20261223.stock.dat", "S1,K1\r\n"); }, "Input past end of file",
       inKept("20261223.stock.dat"), kExitDataError},
  };
  // A kept file that is a link, here to a copy of a stock file that reads
  // whole, is never read through (Windows needs a right to make one).
  std::error_code noLinks;
  std::filesystem::create_symlink("stock.dat", "probe.lnk", noLinks);
  if (!noLinks) {
    std::filesystem::remove("probe.lnk");
    cases.push_back({"a kept file that is a link", "12-23-2026",
                     [this] {
                       write("stock.copy", read("stock.dat"));
                       std::filesystem::remove("MIDNIGHT.BAK/20261223.stock.dat");
                       std::filesystem::create_symlink("../stock.copy",
                                                       "MIDNIGHT.BAK/20261223.stock.dat");
                     },
                     "Path/File access error", inKept("20261223.stock.dat"), kExitNoInput,
                     "a link; a kept night is never read through one"});
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.before();
    const Files now = game();
    const std::vector<std::string> keptNow = names();
    test::expectRunError([&] { restore(c.asked, "12-23-2026"); }, c.failure, c.file,
                         {.exitStatus = c.status, .detailHas = c.detail ? c.detail : ""});
    EXPECT_EQ(game(), now);
    EXPECT_EQ(names(), keptNow);
  }
}

// Stops as ScriptedFileOps does, and closes what the stopped run left open
// when it goes: a killed process's are closed by the system, and an open
// folder cannot be removed on Windows.
class StoppingOps : public test::ScriptedFileOps {
 public:
  ~StoppingOps() override {
    for (platform::FileHandle h : open_) FileOps::closeFile(h);
  }
  platform::Error createNewFile(const std::string& path, unsigned mode,
                                platform::FileHandle& file) override {
    const platform::Error e = ScriptedFileOps::createNewFile(path, mode, file);
    if (!e) open_.insert(file);
    return e;
  }
  platform::Error openFolder(const std::string& folder, platform::FileHandle& handle) override {
    const platform::Error e = ScriptedFileOps::openFolder(folder, handle);
    if (!e) open_.insert(handle);
    return e;
  }
  platform::Error closeFile(platform::FileHandle file) override {
    open_.erase(file);
    return ScriptedFileOps::closeFile(file);
  }

 private:
  std::set<platform::FileHandle> open_;
};

// A commit stopped before each of its calls, as a kill or a failure stops it,
// then the next run's recovery: the game files are all of one night, and the
// night is kept whole exactly when that night stands, or not listed.
TEST_F(KeptNights, AStoppedCommitLeavesItsNightWholeOrNotListed) {
  const Files old = game();
  night("12-22-2026");
  const Files updated = game();
  // The night's commit alone: a run stopped while it takes the lock is the
  // lock's own tests' concern.
  const auto commit = [&] {
    std::vector<FileRead> read;
    for (const char* name : kKeptNightFiles) read.push_back(readTracked(name));
    std::vector<FileContent> files;
    for (std::size_t i = 0; i < read.size(); ++i) {
      files.push_back({kKeptNightFiles[i], updated.at(kKeptNightFiles[i]), &read[i]});
    }
    const NightToKeep n = nextNightToKeep("12-22-2026");
    replaceFilesCommitted(files, kCommitRecord, "MIDNIGHT", &n);
  };
  for (Call call : {Call::Create, Call::MakeFolder, Call::Link, Call::Fsync, Call::OpenFolder,
                    Call::Rename, Call::Remove}) {
    for (int nth = 1;; ++nth) {
      SCOPED_TRACE(std::to_string(static_cast<int>(call)) + " #" + std::to_string(nth));
      std::filesystem::remove_all(kKeptNightsFolder);
      for (const auto& [name, bytes] : old) write(name, bytes);
      StoppingOps stopping;
      stopping.stopAt(call, nth);
      bool stopped = false;
      try {
        UsingFileOps use(stopping);
        commit();
      } catch (const test::Stopped&) {
        stopped = true;
      }
      if (!stopped) break;
      recoverInterruptedCommit(kCommitRecord);
      const Files now = game();
      ASSERT_TRUE(now == old || now == updated);
      for (const auto& n : listKeptNights()) {
        if (n.whole) {
          EXPECT_EQ(kept(n), old) << n.name;
        }
      }
      if (now == updated) {
        EXPECT_EQ(names(), std::vector<std::string>{"20261222"});
      }
    }
  }
}

// Killed once the night's second names are made and before its record: the
// set is the game's files themselves, which the game goes on writing. It is
// no night kept, never put back, and the next night keeps those files anew.
TEST_F(KeptNights, ASetKilledBeforeItsRecordIsNoNight) {
  night("12-22-2026");
  const Files old = game();
  for (const char* name : kKeptNightFiles) {
    std::filesystem::create_hard_link(name, inKept(std::string("20261223.") + name));
  }
  EXPECT_EQ(names(), (std::vector<std::string>{"20261222", "20261223 (not whole)"}));
  test::expectRunError([&] { restore("20261223", "12-23-2026"); }, "File not found",
                       inKept("20261223"),
                       {.exitStatus = kExitNoInput, .detailHas = "nothing was changed"});
  night("12-23-2026");
  EXPECT_EQ(names(), (std::vector<std::string>{"20261222", "20261223"}));
  EXPECT_EQ(kept(listKeptNights().back()), old);
}

// A power cut that kept the record but lost the night's files, some or all:
// the update is finished, and what is left of the night goes with it.
TEST_F(KeptNights, ANightThePowerCutTookPartOfGoesWhole) {
  for (int lost = 1; lost <= 3; ++lost) {
    SCOPED_TRACE(lost);
    std::filesystem::remove_all(kKeptNightsFolder);
    for (const char* name : {"stock.dat", "qrvuser.dat", "dayfile.dat"}) {
      write(name, test::sampleFile(name));
    }
    test::StopBeforeRename stop(2);  // the record is in place, no game file renamed
    {
      UsingFileOps use(stop);
      EXPECT_THROW(replaceFilesCommitted({{"dayfile.dat", "new day"},
                                          {"stock.dat", "new stock"},
                                          {"qrvuser.dat", "new players"}},
                                         kCommitRecord, "MIDNIGHT",
                                         [] {
                                           static NightToKeep n;
                                           n = nextNightToKeep("12-22-2026");
                                           return &n;
                                         }()),
                   test::Stopped);
    }
    // Still the game's files under second names until the record is carried out.
    ASSERT_EQ(names(), std::vector<std::string>{"20261222 (not whole)"});
    for (int i = 0; i < lost; ++i) {
      std::filesystem::remove(std::string("MIDNIGHT.BAK/20261222.") + kKeptNightFiles[i]);
    }
    EXPECT_EQ(recoverInterruptedCommit(kCommitRecord).outcome, Recovery::Finished);
    EXPECT_EQ(read("stock.dat"), "new stock");
    EXPECT_TRUE(names().empty());
    EXPECT_TRUE(std::filesystem::is_empty(kKeptNightsFolder));
  }
}

// What no night needs goes with the next night: a set not whole, and a copy
// a killed run left under its temporary name.
TEST_F(KeptNights, ANightRemovesSetsNotWholeAndCopiesLeftUnnamed) {
  night("12-22-2026");
  write(inKept("20261220.dayfile.dat"), read("dayfile.dat"));
  write(inKept(".20261223.stock.dat.~tmp"), read("stock.dat"));
  EXPECT_EQ(names(), (std::vector<std::string>{"20261220 (not whole)", "20261222"}));
  night("12-23-2026");
  EXPECT_EQ(names(), (std::vector<std::string>{"20261222", "20261223"}));
  EXPECT_FALSE(exists(inKept("20261220.dayfile.dat")));
  EXPECT_FALSE(exists(inKept(".20261223.stock.dat.~tmp")));
}

// A date holds 999 nights, 20261222 to 20261222-999, and no more.
TEST_F(KeptNights, ADateHoldsNineHundredAndNinetyNineNights) {
  std::filesystem::create_directory(kKeptNightsFolder);
  write(inKept("20261222.dayfile.dat"), "");
  for (int n = 2; n <= 998; ++n)
    write(inKept("20261222-" + std::to_string(n) + ".dayfile.dat"), "");
  EXPECT_EQ(nextNightToKeep("12-22-2026").name, "20261222-999");
  write(inKept("20261222-999.dayfile.dat"), "");
  const auto e = test::expectRunError(
      [] { nextNightToKeep("12-22-2026"); }, "Path/File access error",
      resolvePath(joinPath(".", kKeptNightsFolder)),
      {.exitStatus = kExitCantCreate, .detailHas = "999 nights of the date 12-22-2026"});
}

// A link where MIDNIGHT.BAK belongs is never followed: no night is read or
// kept through it (Windows needs a right to make one).
TEST_F(KeptNights, ALinkWhereTheNightsBelongIsNeverFollowed) {
  std::filesystem::create_directory("elsewhere");
  write("elsewhere/20261221.dayfile.dat", read("dayfile.dat"));
  std::error_code noLinks;
  std::filesystem::create_directory_symlink("elsewhere", kKeptNightsFolder, noLinks);
  if (noLinks) GTEST_SKIP() << "no links here";
  const std::string folder = resolvePath(joinPath(".", kKeptNightsFolder));
  for (const auto& step : std::vector<std::function<void()>>{
           [] { listKeptNights(); }, [] { nextNightToKeep("12-22-2026"); }}) {
    test::expectRunError(step, "Path/File access error", folder,
                         {.exitStatus = kExitCantCreate, .detailHas = "never followed"});
  }
}

// A record's kept night of a file is that file's own: one that names another
// file's as it is not the run's, and no game file is put back from it.
TEST_F(KeptNights, ARecordKeepingOneFileAsAnothersNightIsNotOurs) {
  const Files old = game();
  {
    test::StopBeforeRename stop(3);  // the record and dayfile.dat in place
    UsingFileOps use(stop);
    const NightToKeep n = nextNightToKeep("12-22-2026");
    EXPECT_THROW(replaceFilesCommitted({{"dayfile.dat", "new day"},
                                        {"stock.dat", "new stock"},
                                        {"qrvuser.dat", "new players"}},
                                       kCommitRecord, "MIDNIGHT", &n),
                 test::Stopped);
  }
  std::string record = read(kCommitRecord);
  const std::size_t at = record.find("20261222.stock.dat");
  ASSERT_NE(at, std::string::npos) << record;
  record.replace(at, std::strlen("20261222.stock.dat"), "20261222.qrvuser.dat");
  write(kCommitRecord, record);
  const Recovery r = recoverInterruptedCommit(kCommitRecord);
  EXPECT_EQ(r.outcome, Recovery::Discarded);
  EXPECT_NE(r.reason.find("does not own"), std::string::npos) << r.reason;
  EXPECT_EQ(read("stock.dat"), old.at("stock.dat"));
  EXPECT_EQ(read("qrvuser.dat"), old.at("qrvuser.dat"));
}

// Without hard links the night is kept as copies; a copy whose sync fails
// stops the night before anything changes, and leaves no night.
class NoLinksKeptCopySyncFails : public test::ScriptedFileOps {
 public:
  platform::Error linkFile(const std::string&, const std::string&) override {
    return platform::errorOf(platform::ErrorKind::AccessDenied);
  }
  platform::Error createNewFile(const std::string& path, unsigned mode,
                                platform::FileHandle& file) override {
    const platform::Error e = ScriptedFileOps::createNewFile(path, mode, file);
    if (!e && path.find(kKeptNightsFolder) != std::string::npos) copies_.insert(file);
    return e;
  }
  platform::Error syncFile(platform::FileHandle file) override {
    if (copies_.count(file)) return platform::errorOf(platform::ErrorKind::Other);
    return ScriptedFileOps::syncFile(file);
  }
  platform::Error closeFile(platform::FileHandle file) override {
    copies_.erase(file);
    return ScriptedFileOps::closeFile(file);
  }

 private:
  std::set<platform::FileHandle> copies_;
};

TEST_F(KeptNights, ACopyOfTheNightThatDoesNotSyncStopsIt) {
  const Files old = game();
  NoLinksKeptCopySyncFails ops;
  {
    UsingFileOps use(ops);
    const NightToKeep n = nextNightToKeep("12-22-2026");
    test::expectRunError(
        [&] {
          replaceFilesCommitted({{"dayfile.dat", "new day"},
                                 {"stock.dat", "new stock"},
                                 {"qrvuser.dat", "new players"}},
                                kCommitRecord, "MIDNIGHT", &n);
        },
        "Device I/O error", "dayfile.dat", {.detailHas = "nothing was changed"});
  }
  EXPECT_EQ(game(), old);
  EXPECT_FALSE(exists(kCommitRecord));
  EXPECT_TRUE(names().empty());
}

// A game file that cannot even be looked at is no missing one: the restore
// stops on it as unreadable, before anything is written.
class StockUnreachable : public test::ScriptedFileOps {
 public:
  using FileOps::statusOf;
  platform::FileStatus statusOf(const std::string& path, platform::Links links,
                                platform::Error* error) override {
    if (!isStock(path)) return ScriptedFileOps::statusOf(path, links, error);
    if (error) *error = platform::errorOf(platform::ErrorKind::AccessDenied);
    return {};
  }
  platform::ReadResult readWholeFile(const std::string& path, std::size_t most,
                                     platform::Links links) override {
    if (!isStock(path)) return ScriptedFileOps::readWholeFile(path, most, links);
    platform::ReadResult r;
    r.error = platform::errorOf(platform::ErrorKind::AccessDenied);
    return r;
  }

 private:
  static bool isStock(const std::string& path) { return splitPath(path).name == "stock.dat"; }
};

TEST_F(KeptNights, ARestoreStopsOnAGameFileItCannotLookAt) {
  night("12-22-2026");
  const Files now = game();
  StockUnreachable ops;
  {
    UsingFileOps use(ops);
    test::expectRunError([&] { restore("12-22-2026", "12-22-2026"); }, "Path/File access error",
                         "stock.dat", {.exitStatus = kExitNoInput});
  }
  EXPECT_EQ(game(), now);
  EXPECT_EQ(names(), std::vector<std::string>{"20261222"});
}

}  // namespace
}  // namespace qx
