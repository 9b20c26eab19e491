// Every way a file reaches the disk, as the calls it makes in order: each new
// version written to a temporary file and synced before it takes the name,
// the folder synced after the renames, and for MIDNIGHT's set the record and
// the kept versions in their places among them.

#include <gtest/gtest.h>

#include <functional>

#include "files/commit_record.h"
#include "game/run_error.h"
#include "midnight/maintenance_run.h"
#include "tallygen/scoreboard_run.h"
#include "tests/scripted_file_ops.h"
#include "tests/test_support.h"

namespace qx {
namespace {

using Call = test::ScriptedFileOps::Call;

class Durability : public test::ScratchDir {
 protected:
  // The sample game in the current folder.
  void writeSample() {
    for (const char* name :
         {"stock.dat", "qrvuser.dat", "dayfile.dat", "news.dat", "TALLYGEN.DAT", "TALLYGEN.CFG"}) {
      write(name, test::sampleFile(name));
    }
  }
  void midnight(int keptNights = kDefaultKeptNights) {
    test::FixedClock clock("12-22-2026", "00:05:00", 300);
    SeededRandom random;
    NullPresenter presenter;
    MaintenanceEnv env{{clock, random}, presenter, keptNights};
    runMaintenance(env);
  }
  void tallygen() {
    test::FixedClock clock("12-22-2026", "00:10:00", 600);
    SeededRandom random;
    test::RecordingProgress console;
    ScoreboardEnv env{{clock, random}, console};
    runScoreboard({}, env);
  }
  // MIDNIGHT's set stopped after the day file's rename.
  void stoppedUpdate() {
    test::StopBeforeRename stop(3);
    EXPECT_THROW(
        {
          UsingFileOps use(stop);
          replaceFilesCommitted({{"dayfile.dat", "new day"},
                                 {"stock.dat", "new stock"},
                                 {"qrvuser.dat", "new players"}},
                                kCommitRecord);
        },
        test::Stopped);
  }
};

TEST_F(Durability, EveryWayToTheDiskSyncsBeforeItRenamesAndAfter) {
  const std::vector<std::string> committed = {
      "create ~tmp(dayfile.dat)",
      "create ~tmp(stock.dat)",
      "create ~tmp(qrvuser.dat)",
      "link dayfile.dat ~old(dayfile.dat)",
      "link stock.dat ~old(stock.dat)",
      "link qrvuser.dat ~old(qrvuser.dat)",
      "create ~tmp(midnight.commit)",
      "fsync ~tmp(dayfile.dat)",
      "fsync ~tmp(stock.dat)",
      "fsync ~tmp(qrvuser.dat)",
      "fsync ~tmp(midnight.commit)",
      "rename ~tmp(midnight.commit) midnight.commit",
      "fsync .",
      "rename ~tmp(dayfile.dat) dayfile.dat",
      "rename ~tmp(stock.dat) stock.dat",
      "rename ~tmp(qrvuser.dat) qrvuser.dat",
      "fsync .",
      "remove midnight.commit",
      "remove ~old(dayfile.dat)",
      "remove ~old(stock.dat)",
      "remove ~old(qrvuser.dat)",
  };
  // With the night kept, the replaced versions are linked into it in place of
  // names of their own, its folder is synced before the record lands, and
  // they stay. The first night makes the folder, synced into the game folder.
  const std::vector<std::string> keptNight = {
      "create ~tmp(dayfile.dat)",
      "create ~tmp(stock.dat)",
      "create ~tmp(qrvuser.dat)",
      "mkdir MIDNIGHT.BAK",
      "fsync .",
      "link dayfile.dat MIDNIGHT.BAK/20261222.dayfile.dat",
      "link stock.dat MIDNIGHT.BAK/20261222.stock.dat",
      "link qrvuser.dat MIDNIGHT.BAK/20261222.qrvuser.dat",
      "create ~tmp(midnight.commit)",
      "fsync ~tmp(dayfile.dat)",
      "fsync ~tmp(stock.dat)",
      "fsync ~tmp(qrvuser.dat)",
      "fsync ~tmp(midnight.commit)",
      "fsync MIDNIGHT.BAK",
      "rename ~tmp(midnight.commit) midnight.commit",
      "fsync .",
      "rename ~tmp(dayfile.dat) dayfile.dat",
      "rename ~tmp(stock.dat) stock.dat",
      "rename ~tmp(qrvuser.dat) qrvuser.dat",
      "fsync .",
      "remove midnight.commit",
  };
  // A whole run first makes its lock file, whole in one step, and removes it
  // last; the lock needs no sync, since a lock a power cut loses is of no run.
  const auto locked = [](std::vector<std::string> steps) {
    steps.insert(steps.begin(),
                 {"create ~tmp(midnight.lock)", "link ~tmp(midnight.lock) midnight.lock",
                  "remove ~tmp(midnight.lock)"});
    steps.push_back("remove midnight.lock");
    return steps;
  };
  struct Case {
    const char* what;
    std::function<void()> before;  // outside the recording
    std::function<void()> run;
    std::vector<std::string> disk;
  };
  const Case cases[] = {
      {"one file alone",
       [] {},
       [] { replaceFile("news.dat", "new news"); },
       {"create ~tmp(news.dat)", "fsync ~tmp(news.dat)", "rename ~tmp(news.dat) news.dat",
        "fsync ."}},
      {"a night with players: the committed set, its night kept", [] {}, [this] { midnight(); },
       locked(keptNight)},
      {"a night with players and no night kept", [] {}, [this] { midnight(0); }, locked(committed)},
      {"a night with no players and no night kept: the day file alone",
       [this] { write("qrvuser.dat", " 0 \r\n"); }, [this] { midnight(0); },
       locked({"create ~tmp(dayfile.dat)", "fsync ~tmp(dayfile.dat)",
               "rename ~tmp(dayfile.dat) dayfile.dat", "fsync ."})},
      {"TALLYGEN's history and pages", [] {}, [this] { tallygen(); },
       locked({"create ~tmp(TALLYGEN.DAT)", "create ~tmp(BULLETIN.TXT)",
               "create ~tmp(BULLETIN.ANS)", "link TALLYGEN.DAT ~old(TALLYGEN.DAT)",
               "fsync ~tmp(TALLYGEN.DAT)", "fsync ~tmp(BULLETIN.TXT)", "fsync ~tmp(BULLETIN.ANS)",
               "rename ~tmp(TALLYGEN.DAT) TALLYGEN.DAT", "rename ~tmp(BULLETIN.TXT) BULLETIN.TXT",
               "rename ~tmp(BULLETIN.ANS) BULLETIN.ANS", "remove ~old(TALLYGEN.DAT)", "fsync ."})},
      {"TALLYGEN's history alone, when the day file is missing", [] { std::remove("dayfile.dat"); },
       [this] {
         test::expectRunError([this] { tallygen(); }, "File not found", "DAYFILE.DAT",
                              {.exitStatus = kExitNoInput});
       },
       locked({"create ~tmp(TALLYGEN.DAT)", "fsync ~tmp(TALLYGEN.DAT)",
               "rename ~tmp(TALLYGEN.DAT) TALLYGEN.DAT", "fsync ."})},
      {"the recovery that finishes",
       [this] { stoppedUpdate(); },
       [] { EXPECT_EQ(recoverInterruptedCommit(kCommitRecord).outcome, Recovery::Finished); },
       {"rename ~tmp(stock.dat) stock.dat", "rename ~tmp(qrvuser.dat) qrvuser.dat", "fsync .",
        "remove midnight.commit", "remove ~old(dayfile.dat)", "remove ~old(stock.dat)",
        "remove ~old(qrvuser.dat)"}},
      {"the recovery that rolls back",
       [this] {
         stoppedUpdate();
         write("qrvuser.dat", "traded");
       },
       [] { EXPECT_EQ(recoverInterruptedCommit(kCommitRecord).outcome, Recovery::RolledBack); },
       {"rename ~old(dayfile.dat) dayfile.dat", "fsync .", "remove midnight.commit",
        "remove ~tmp(stock.dat)", "remove ~old(stock.dat)", "remove ~tmp(qrvuser.dat)",
        "remove ~old(qrvuser.dat)"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::ScratchGame game;
    writeSample();
    c.before();
    test::ScriptedFileOps recording;
    {
      UsingFileOps use(recording);
      c.run();
    }
    EXPECT_EQ(recording.diskLog(), c.disk);
  }
}

}  // namespace
}  // namespace qx
