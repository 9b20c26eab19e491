#include "files/commit_record.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>

#include "files/file_read.h"
#include "files/folder_lock.h"
#include "files/game_folder.h"
#include "game/run_error.h"
#include "tests/test_support.h"

namespace qx {
namespace {

// Fails the rename numbered `failAt` (from 1): the record's own rename is the
// first, so 2 fails the first file's rename with the record on disk.
class FailingRenameOps : public FileOps {
 public:
  explicit FailingRenameOps(int failAt) : failAt_(failAt) {}
  platform::Error renameOver(const std::string& from, const std::string& to) override {
    if (++count_ == failAt_) return platform::errorOf(platform::ErrorKind::Other);
    return FileOps::renameOver(from, to);
  }

 private:
  int failAt_;
  int count_ = 0;
};

class CommitRecord : public test::ScratchDir {
 protected:
  void SetUp() override {
    test::ScratchDir::SetUp();
    reset();
  }
  // The old game again, with nothing else in the folder.
  void reset() {
    for (const auto& n : listing()) std::filesystem::remove_all(n);
    write("dayfile.dat", "old day");
    write("stock.dat", "old stock");
    write("qrvuser.dat", "old players");
  }
  const std::vector<FileContent> update{
      {"dayfile.dat", "new day"}, {"stock.dat", "new stock"}, {"qrvuser.dat", "new players"}};
  // A run that dies, as a kill or a power cut stops it, after `renamesDone`
  // of the three renames (3: all done, the record not yet removed).
  void stoppedRun(int renamesDone) {
    if (renamesDone == 3) {
      // Every rename done, the record not yet removed: the last folder sync fails.
      struct LastSyncFails : FileOps {
        int count = 0;
        platform::Error syncFile(platform::FileHandle fd) override {
          if (++count == 6) return platform::errorOf(platform::ErrorKind::Other);
          return FileOps::syncFile(fd);
        }
      } ops;
      test::expectRunError(
          [&] {
            UsingFileOps use(ops);
            replaceFilesCommitted(update, kCommitRecord);
          },
          "Device I/O error", ".", {.detailHas = "applied but may not be on disk"});
    } else {
      test::StopBeforeRename ops(renamesDone + 2);
      EXPECT_THROW(
          {
            UsingFileOps use(ops);
            replaceFilesCommitted(update, kCommitRecord);
          },
          test::Stopped);
    }
    ASSERT_TRUE(exists(kCommitRecord));
  }
  std::vector<std::string> leftovers() {
    std::vector<std::string> t;
    for (const auto& n : listing()) {
      if (n.find(".~tmp") != std::string::npos || n.find(".~old") != std::string::npos) {
        t.push_back(n);
      }
    }
    return t;
  }
  std::vector<std::string> temporariesOf(const std::string& name, const char* suffix = ".~tmp") {
    std::vector<std::string> t;
    for (const auto& n : leftovers()) {
      if (n.rfind("." + name + ".", 0) == 0 && n.find(suffix) != std::string::npos) t.push_back(n);
    }
    return t;
  }
  const std::vector<std::string> gameFiles{"dayfile.dat", "qrvuser.dat", "stock.dat"};
};

TEST_F(CommitRecord, AStoppedRunIsFinishedWhenEveryFileIsProvedByContent) {
  // Identity may change while the bytes stay: a chmod, a copy, a reboot.
  const std::pair<const char*, std::function<void()>> meanwhile[] = {
      {"nothing", [] {}},
      {"a chmod of every file",
       [this] {
         for (const auto& n : listing()) ::chmod(n.c_str(), 0640);
       }},
      {"every file copied anew (cp -a, another disk)",
       [this] {
         for (const auto& n : listing()) {
           const std::string bytes = read(n);
           ::unlink(n.c_str());
           write(n, bytes);
         }
       }},
  };
  for (const auto& [what, change] : meanwhile) {
    for (int done = 0; done <= 3; ++done) {
      SCOPED_TRACE(std::string(what) + ", renames done: " + std::to_string(done));
      reset();
      stoppedRun(done);
      change();
      EXPECT_EQ(read("dayfile.dat"), done >= 1 ? "new day" : "old day");
      EXPECT_EQ(recoverInterruptedCommit(kCommitRecord).outcome, Recovery::Finished);
      EXPECT_EQ(read("dayfile.dat"), "new day");
      EXPECT_EQ(read("stock.dat"), "new stock");
      EXPECT_EQ(read("qrvuser.dat"), "new players");
      EXPECT_EQ(listing(), gameFiles);
      EXPECT_EQ(recoverInterruptedCommit(kCommitRecord).outcome, Recovery::None);
    }
  }
}

// Every way a stopped run can be found, and the one outcome for each:
// finished, undone to the night before with the play kept, discarded, or
// kept for the sysop with nothing changed. Never a set of two nights.
TEST_F(CommitRecord, EachStoppedRunEndsFinishedUndoneOrKeptForTheSysop) {
  struct Case {
    const char* what;
    int renamesDone;
    std::function<void()> meanwhile;
    Recovery::Outcome outcome;  // None: kept for the sysop, the run stops
    const char* reason;
    std::map<std::string, std::string> after;  // what each file then holds
  };
  const std::map<std::string, std::string> oldGame{
      {"dayfile.dat", "old day"}, {"stock.dat", "old stock"}, {"qrvuser.dat", "old players"}};
  // The night before, with a trade made on it since.
  const std::map<std::string, std::string> oldGameTraded{{"dayfile.dat", "old day"},
                                                         {"stock.dat", "old stock"},
                                                         {"qrvuser.dat", "old players, traded"}};
  const Case cases[] = {
      {"a trade before any rename", 0, [this] { write("qrvuser.dat", "old players, traded"); },
       Recovery::Discarded, "qrvuser.dat has changed since", oldGameTraded},
      {"a trade after one rename", 1, [this] { write("qrvuser.dat", "old players, traded"); },
       Recovery::RolledBack, "qrvuser.dat has changed since", oldGameTraded},
      {"a trade after two renames (a split's price without its holdings)", 2,
       [this] { write("qrvuser.dat", "old players, traded"); }, Recovery::RolledBack,
       "qrvuser.dat has changed since", oldGameTraded},
      {"a trade after every rename",
       3,
       [this] { write("qrvuser.dat", "new players, traded"); },
       Recovery::Finished,
       "",
       {{"dayfile.dat", "new day"},
        {"stock.dat", "new stock"},
        {"qrvuser.dat", "new players, traded"}}},
      // Edited in place to the same size: only the checksum tells.
      {"a same-size edit after one rename",
       1,
       [this] { write("qrvuser.dat", "OLD PLAYERS"); },
       Recovery::RolledBack,
       "qrvuser.dat has changed since",
       {{"dayfile.dat", "old day"}, {"stock.dat", "old stock"}, {"qrvuser.dat", "OLD PLAYERS"}}},
      {"a lost temporary file", 1, [this] { ::unlink(temporariesOf("stock.dat").front().c_str()); },
       Recovery::RolledBack, "the new stock.dat was lost or damaged", oldGame},
      {"a damaged temporary file of the same size", 1,
       [this] { write(temporariesOf("stock.dat").front(), std::string(9, '\0')); },
       Recovery::RolledBack, "the new stock.dat was lost or damaged", oldGame},
      {"a file edited in place after its rename, another after none",
       2,
       [this] {
         write("stock.dat", "new stock, traded");
         write("qrvuser.dat", "old players, traded");
       },
       Recovery::None,
       "",
       {{"dayfile.dat", "new day"},
        {"stock.dat", "new stock, traded"},
        {"qrvuser.dat", "old players, traded"}}},
      {"a record from elsewhere", 0,
       [this] { write(kCommitRecord, "QX-COMMIT 2\n../x\tx\ty\t-\t1\t0\t-1\t0\n"); },
       Recovery::Discarded, "does not own", oldGame},
      {"a record naming a game file as its temporary file", 0,
       [this] {
         write(kCommitRecord, "QX-COMMIT 2\nstock.dat\tstock.dat\tqrvuser.dat\t-\t1\t0\t-1\t0\n");
       },
       Recovery::Discarded, "does not own", oldGame},
      // A foreign entry before the run's own: every entry must be ours.
      {"a record with a foreign entry first",
       1,
       [this] {
         const std::string record = read(kCommitRecord);
         const std::size_t head = record.find('\n') + 1;
         write(kCommitRecord, record.substr(0, head) + "../x\tx\t.x.aaaaaa.~tmp\t-\t1\t0\t-1\t0\n" +
                                  record.substr(head));
       },
       Recovery::Discarded,
       "does not own",
       {{"dayfile.dat", "new day"}, {"stock.dat", "old stock"}, {"qrvuser.dat", "old players"}}},
      // Renamed, played on, and its kept version gone: it fits either night, so
      // the others, all of the night before, stay there.
      {"a renamed file played on whose kept version is gone, the others not renamed",
       1,
       [this] {
         write("dayfile.dat", "new day, played");
         ::unlink(temporariesOf("dayfile.dat", ".~old").front().c_str());
       },
       Recovery::Discarded,
       "dayfile.dat has changed since",
       {{"dayfile.dat", "new day, played"},
        {"stock.dat", "old stock"},
        {"qrvuser.dat", "old players"}}},
      {"an unreadable record", 0, [this] { write(kCommitRecord, "garbage"); }, Recovery::Discarded,
       "cannot be read", oldGame},
      // A kept version is a name beside its file: one in another folder is
      // never renamed into the game or removed.
      {"a record whose kept version is in another folder",
       1,
       [this] {
         std::filesystem::create_directory("elsewhere");
         const std::string kept = temporariesOf("stock.dat", ".~old").front();
         std::filesystem::rename(kept, "elsewhere/.stock.dat.zzzzzz.~old");
         std::string record = read(kCommitRecord);
         record.replace(record.find(kept), kept.size(), "elsewhere/.stock.dat.zzzzzz.~old");
         write(kCommitRecord, record);
       },
       Recovery::Discarded,
       "does not own",
       {{"dayfile.dat", "new day"},
        {"stock.dat", "old stock"},
        {"elsewhere/.stock.dat.zzzzzz.~old", "old stock"}}},
      // The game's names are one file in any letter case: a record that would
      // make two of one name is not ours.
      {"a record naming one file twice, in two letter cases", 0,
       [this] {
         std::string record = "QX-COMMIT 2\n";
         for (const char* name : {"news.txt", "NEWS.TXT"}) {
           const std::string bytes = std::string("new ") + name;
           write(std::string(".") + name + ".~tmp", bytes);
           char sum[17];
           std::snprintf(sum, sizeof sum, "%016llx",
                         static_cast<unsigned long long>(contentChecksum(bytes)));
           record += std::string(name) + "\t" + name + "\t." + name + ".~tmp\t-\t" +
                     std::to_string(bytes.size()) + "\t" + sum + "\t-1\t0000000000000000\n";
         }
         write(kCommitRecord, record);
       },
       Recovery::Discarded, "does not own", oldGame},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    reset();
    stoppedRun(c.renamesDone);
    c.meanwhile();
    if (c.outcome == Recovery::None) {
      const auto before = listing();
      auto e = test::expectRunError([&] { recoverInterruptedCommit(kCommitRecord); },
                                    "Interrupted update cannot be finished or undone",
                                    kCommitRecord, {.exitStatus = kExitDataError});
      // It says which file holds which night and where the other versions are.
      ASSERT_TRUE(e);
      EXPECT_NE(e->detail().find("stock.dat holds the new night and was played on since"),
                std::string::npos)
          << e->detail();
      EXPECT_NE(e->detail().find("qrvuser.dat holds the night before and was played on since"),
                std::string::npos);
      EXPECT_NE(e->detail().find("the night before of stock.dat is kept as .stock.dat."),
                std::string::npos);
      EXPECT_EQ(listing(), before) << "nothing is changed or removed";
    } else {
      const Recovery r = recoverInterruptedCommit(kCommitRecord);
      EXPECT_EQ(r.outcome, c.outcome);
      EXPECT_NE(r.reason.find(c.reason), std::string::npos) << r.reason;
      EXPECT_FALSE(exists(kCommitRecord));
      if (std::string(c.what).find("record") == std::string::npos) {
        EXPECT_EQ(listing(), gameFiles);  // no temporary file or kept version left
      }
    }
    for (const auto& [f, bytes] : c.after) EXPECT_EQ(read(f), bytes) << f;
  }
}

// A record that is a link is never followed: not to delete what it names,
// not to write a record through it.
TEST_F(CommitRecord, ALinkInTheRecordsPlaceIsRefusedAndItsTargetKept) {
  test::ScratchGame outside;
  const std::string victim = outside.dir() + "/root-only";
  std::filesystem::current_path(dir_);
  write(victim, "root's file");
  for (const std::string& target : {victim, outside.dir() + "/not-there"}) {
    SCOPED_TRACE(target);
    ::unlink(kCommitRecord);
    ASSERT_EQ(::symlink(target.c_str(), kCommitRecord), 0);
    test::expectRunError([] { recoverInterruptedCommit(kCommitRecord); }, "Path/File access error",
                         kCommitRecord, {.exitStatus = kExitCantCreate, .detailHas = "a link"});
    test::expectRunError([&] { replaceFilesCommitted(update, kCommitRecord); },
                         "Path/File access error", kCommitRecord,
                         {.exitStatus = kExitCantCreate, .detailHas = "a link"});
    EXPECT_EQ(read(victim), "root's file");
    EXPECT_FALSE(std::filesystem::exists(outside.dir() + "/not-there"));
    EXPECT_EQ(read("stock.dat"), "old stock");
  }
}

// A run that read the files it replaces (as MIDNIGHT does) records what it
// read as the night before: stopped before any rename, or part way, the next
// run proves every file and finishes the update.
TEST_F(CommitRecord, AStoppedRunOfFilesItReadIsFinished) {
  for (int renamesDone = 0; renamesDone <= 2; ++renamesDone) {
    SCOPED_TRACE(renamesDone);
    reset();
    const FileRead day = readTracked("dayfile.dat"), stock = readTracked("stock.dat"),
                   players = readTracked("qrvuser.dat");
    const std::vector<FileContent> files{{"dayfile.dat", "new day", &day},
                                         {"stock.dat", "new stock", &stock},
                                         {"qrvuser.dat", "new players", &players}};
    test::StopBeforeRename ops(renamesDone + 2);
    EXPECT_THROW(
        {
          UsingFileOps use(ops);
          replaceFilesCommitted(files, kCommitRecord);
        },
        test::Stopped);
    const Recovery r = recoverInterruptedCommit(kCommitRecord);
    EXPECT_EQ(r.outcome, Recovery::Finished) << r.reason;
    EXPECT_EQ(read("dayfile.dat"), "new day");
    EXPECT_EQ(read("stock.dat"), "new stock");
    EXPECT_EQ(read("qrvuser.dat"), "new players");
  }
}

// A file the update made, where there was none the night before, goes again
// when the update is undone: the game is whole at the night before.
TEST_F(CommitRecord, AFileTheUpdateMadeGoesAgainWhenItIsUndone) {
  const auto sum = [](const std::string& bytes) {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx",
                  static_cast<unsigned long long>(contentChecksum(bytes)));
    return std::string(text);
  };
  // fresh.txt made and renamed; stock.dat's new version lost before its rename.
  write("fresh.txt", "fresh");
  write(kCommitRecord, "QX-COMMIT 2\nfresh.txt\tfresh.txt\t.fresh.txt.~tmp\t-\t5\t" + sum("fresh") +
                           "\t-1\t0000000000000000\nstock.dat\tstock.dat\t." +
                           "stock.dat.~tmp\t-\t9\t" + sum("new stock") + "\t9\t" +
                           sum("old stock") + "\n");
  const Recovery r = recoverInterruptedCommit(kCommitRecord);
  EXPECT_EQ(r.outcome, Recovery::RolledBack) << r.reason;
  EXPECT_NE(r.reason.find("the new stock.dat was lost or damaged"), std::string::npos) << r.reason;
  EXPECT_FALSE(exists("fresh.txt"));
  EXPECT_EQ(read("stock.dat"), "old stock");
  EXPECT_FALSE(exists(kCommitRecord));
}

// A record of as many files as the record holds at most is carried out; one
// entry more is no record of ours, and its files are left as they are.
TEST_F(CommitRecord, ARecordIsReadUpToItsEntryCapAndRefusedOnePast) {
  for (const std::size_t count :
       {kMostRecordEntries - 1, kMostRecordEntries, kMostRecordEntries + 1}) {
    SCOPED_TRACE(count);
    reset();
    std::string record = "QX-COMMIT 2\n";
    char sum[17];
    for (std::size_t i = 1; i <= count; ++i) {
      const std::string name = "page" + std::to_string(i) + ".txt";
      const std::string bytes = "page " + std::to_string(i);
      write("." + name + ".~tmp", bytes);
      std::snprintf(sum, sizeof sum, "%016llx",
                    static_cast<unsigned long long>(contentChecksum(bytes)));
      record += name + "\t" + name + "\t." + name + ".~tmp\t-\t" + std::to_string(bytes.size()) +
                "\t" + sum + "\t-1\t0000000000000000\n";
    }
    write(kCommitRecord, record);
    const Recovery r = recoverInterruptedCommit(kCommitRecord);
    EXPECT_FALSE(exists(kCommitRecord));
    if (count <= kMostRecordEntries) {
      EXPECT_EQ(r.outcome, Recovery::Finished) << r.reason;
      for (std::size_t i = 1; i <= count; ++i) {
        EXPECT_EQ(read("page" + std::to_string(i) + ".txt"), "page " + std::to_string(i));
      }
    } else {
      EXPECT_EQ(r.outcome, Recovery::Discarded);
      EXPECT_EQ(r.reason, "the record cannot be read");
      EXPECT_FALSE(exists("page1.txt"));
    }
  }
}

// Anyone who can write the folder can write a record: a huge one, or one
// whose entries all name one huge file, is judged at once.
TEST_F(CommitRecord, ACraftedRecordIsJudgedWithinAMoment) {
  write("big.dat", std::string(15u << 20, 'x'));
  std::string entries = "QX-COMMIT 2\n";
  for (int i = 0; i < 2000; ++i)
    entries += "big.dat\tbig.dat\t.big.dat.aaaaaa.~tmp\t-\t15728640\t0\t15728640\t0\n";
  for (const std::string& record : {entries, std::string(16u << 20, 'x')}) {
    write(kCommitRecord, record);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(recoverInterruptedCommit(kCommitRecord).outcome, Recovery::Discarded);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_EQ(read("stock.dat"), "old stock");
  }
}

// Only absence is absence: a record whose files cannot be looked at is left
// whole for a later run, never discarded and never swept away.
TEST_F(CommitRecord, AFileThatCannotBeLookedAtStopsRecoveryAndLeavesItAll) {
  // One transient failure of any look at the record or a file it names.
  struct FailingLookOps : FileOps {
    std::string failing;
    bool readsFail = false;
    using FileOps::statusOf;
    platform::FileStatus statusOf(const std::string& path, platform::Links links,
                                  platform::Error* error) override {
      if (path != failing || readsFail) return FileOps::statusOf(path, links, error);
      if (error) *error = platform::errorOf(platform::ErrorKind::Other);
      return {};
    }
    platform::ReadResult readWholeFile(const std::string& path, std::size_t most,
                                       platform::Links links) override {
      if (path != failing || !readsFail) return FileOps::readWholeFile(path, most, links);
      platform::ReadResult r;
      r.error = platform::errorOf(platform::ErrorKind::Other);
      return r;
    }
  };
  stoppedRun(1);
  const auto before = listing();
  const std::vector<std::string> newStock = temporariesOf("stock.dat");
  const std::vector<std::string> keptDay = temporariesOf("dayfile.dat", ".~old");
  ASSERT_EQ(newStock.size(), 1u);
  ASSERT_EQ(keptDay.size(), 1u);
  for (const bool reads : {false, true}) {
    for (const std::string& file :
         {std::string(kCommitRecord), std::string("stock.dat"), newStock[0], keptDay[0]}) {
      SCOPED_TRACE(file + (reads ? " read" : " status"));
      FailingLookOps ops;
      ops.failing = file;
      ops.readsFail = reads;
      test::expectRunError(
          [&] {
            UsingFileOps use(ops);
            recoverInterruptedCommit(kCommitRecord);
          },
          "Device I/O error", file, {.exitStatus = kExitIoError});
      EXPECT_EQ(listing(), before);
    }
  }
  EXPECT_EQ(recoverInterruptedCommit(kCommitRecord).outcome, Recovery::Finished);
}

// The game saves a file between the run's read and its renames: the run
// stops with nothing changed, and the save is kept.
TEST_F(CommitRecord, AFileTheGameSavedMeanwhileStopsTheRunWithNothingChanged) {
  struct Case {
    const char* what;
    int saveAtRename;  // 0: before the commit starts
  };
  for (const Case c : {Case{"before the commit", 0}, Case{"while stopped between renames", 2}}) {
    SCOPED_TRACE(c.what);
    reset();
    const FileRead day = readTracked("dayfile.dat");
    const FileRead stock = readTracked("stock.dat");
    const FileRead players = readTracked("qrvuser.dat");
    struct SavingOps : FileOps {
      int saveAt = 0, count = 0;
      platform::Error renameOver(const std::string& from, const std::string& to) override {
        // Stopped (Ctrl-Z) while the game saved, then continued.
        if (++count == saveAt + 1) {
          std::FILE* f = std::fopen("qrvuser.dat", "wb");
          std::fputs("old players, saved", f);
          std::fclose(f);
          platform::noteResumed();
        }
        return FileOps::renameOver(from, to);
      }
    } ops;
    ops.saveAt = c.saveAtRename;
    if (c.saveAtRename == 0) write("qrvuser.dat", "old players, saved");
    test::expectRunError(
        [&] {
          UsingFileOps use(ops);
          replaceFilesCommitted({{"dayfile.dat", "new day", &day},
                                 {"stock.dat", "new stock", &stock},
                                 {"qrvuser.dat", "new players", &players}},
                                kCommitRecord, "MIDNIGHT");
        },
        "File changed while MIDNIGHT ran", "qrvuser.dat",
        {.exitStatus = kExitTempFail, .detailHas = "nothing was changed"});
    EXPECT_EQ(read("dayfile.dat"), "old day");
    EXPECT_EQ(read("stock.dat"), "old stock");
    EXPECT_EQ(read("qrvuser.dat"), "old players, saved");
    EXPECT_EQ(listing(), gameFiles);
  }
}

// On a file system of one-second times, a save of the same size within the
// second leaves every field of the file's state as it was: only the bytes
// tell. The seam shows each game file's state as first seen; the game saves
// in place, or deletes the file, before the renames or while the run is
// stopped between them.
TEST_F(CommitRecord, ASaveThatKeepsEveryTimeAndSizeIsStillCaught) {
  struct Case {
    const char* what;
    int atRename;  // 0: with the record's rename, before the last look; 1: with the first file's
    const char* file;
    bool deleted;
  };
  const Case cases[] = {
      {"a same-size save before the renames", 0, "qrvuser.dat", false},
      {"a same-size save while stopped between renames", 1, "qrvuser.dat", false},
      {"the day file saved the same size before the renames", 0, "dayfile.dat", false},
      {"a file deleted before the renames", 0, "stock.dat", true},
      {"a file deleted while stopped between renames", 1, "qrvuser.dat", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    reset();
    const FileRead day = readTracked("dayfile.dat");
    const FileRead stock = readTracked("stock.dat");
    const FileRead players = readTracked("qrvuser.dat");
    struct SecondTimesOps : FileOps {
      const Case* c = nullptr;
      int renames = 0;
      std::map<std::string, platform::FileStatus> seen;
      using FileOps::statusOf;
      platform::FileStatus statusOf(const std::string& path, platform::Links links,
                                    platform::Error* error) override {
        platform::FileStatus now = FileOps::statusOf(path, links, error);
        if (!now.exists || path.find(".dat") == std::string::npos || path[0] == '.') return now;
        return seen.emplace(path, now).first->second;
      }
      platform::Error renameOver(const std::string& from, const std::string& to) override {
        if (++renames == c->atRename + 1) {
          if (c->deleted) {
            ::unlink(c->file);
          } else {
            std::FILE* f = std::fopen(c->file, "r+b");  // in place, the same size
            std::fputc('O', f);
            std::fclose(f);
          }
          platform::noteResumed();
        }
        return FileOps::renameOver(from, to);
      }
    } ops;
    ops.c = &c;
    for (const char* n : {"dayfile.dat", "stock.dat", "qrvuser.dat"}) {
      ops.statusOf(n, platform::Links::Keep, nullptr);
    }
    const std::map<std::string, std::string> old{
        {"dayfile.dat", "old day"}, {"stock.dat", "old stock"}, {"qrvuser.dat", "old players"}};
    std::string saved = old.at(c.file);
    saved[0] = 'O';
    test::expectRunError(
        [&] {
          UsingFileOps use(ops);
          replaceFilesCommitted({{"dayfile.dat", "new day", &day},
                                 {"stock.dat", "new stock", &stock},
                                 {"qrvuser.dat", "new players", &players}},
                                kCommitRecord, "MIDNIGHT");
        },
        "File changed while MIDNIGHT ran", c.file,
        {.exitStatus = kExitTempFail, .detailHas = "nothing was changed"});
    for (const auto& [name, bytes] : old) {
      if (name != c.file) {
        EXPECT_EQ(read(name), bytes) << name;
      } else if (c.deleted) {
        EXPECT_FALSE(exists(name));
      } else {
        EXPECT_EQ(read(name), saved);
      }
    }
    EXPECT_FALSE(exists(kCommitRecord));
    EXPECT_TRUE(leftovers().empty());
  }
}

// A rename that fails puts back those already made: the set is all of one
// night, and the message says nothing changed only because nothing did.
TEST_F(CommitRecord, AFailedRenamePutsBackTheFilesAlreadyRenamed) {
  for (int failAt = 2; failAt <= 4; ++failAt) {
    SCOPED_TRACE(failAt);
    reset();
    FailingRenameOps ops(failAt);
    test::expectRunError(
        [&] {
          UsingFileOps use(ops);
          replaceFilesCommitted(update, kCommitRecord);
        },
        "Device I/O error", update[static_cast<std::size_t>(failAt - 2)].given,
        {.exitStatus = kExitIoError, .detailHas = "nothing was changed"});
    EXPECT_EQ(read("dayfile.dat"), "old day");
    EXPECT_EQ(read("stock.dat"), "old stock");
    EXPECT_EQ(read("qrvuser.dat"), "old players");
    EXPECT_EQ(listing(), gameFiles);
  }
}

// A record moves only what it names: each file by a name of this folder that
// reaches the file it reaches now, from a temporary file beside that file. A
// record that reaches further is discarded even when it could be carried out.
TEST_F(CommitRecord, ARecordThatReachesFurtherIsDiscarded) {
  struct Case {
    const char* what;
    const char* file;                                            // the one file of the stopped run
    std::function<void(std::vector<std::string>& entry)> reach;  // name, file reached, temporary
  };
  const Case cases[] = {
      {"a name in another folder", "sub/page.dat", [](std::vector<std::string>&) {}},
      {"a name of this folder for a file elsewhere", "sub/stock.dat",
       [](std::vector<std::string>& entry) { entry[0] = "stock.dat"; }},
      {"a temporary file in another folder", "dayfile.dat",
       [](std::vector<std::string>& entry) {
         const std::string moved = "sub/" + entry[2];  // the same file, so it still proves
         ASSERT_EQ(::rename(entry[2].c_str(), moved.c_str()), 0);
         entry[2] = moved;
       }},
  };
  const std::pair<const char*, const char*> game[] = {{"stock.dat", "old stock"},
                                                      {"dayfile.dat", "old day"},
                                                      {"sub/page.dat", "old page"},
                                                      {"sub/stock.dat", "old stock elsewhere"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::ScratchGame row;
    ::mkdir("sub", 0777);
    for (const auto& [name, bytes] : game) write(name, bytes);
    // The record lands, the run dies before the file's own rename.
    test::StopBeforeRename ops(2);
    EXPECT_THROW(
        {
          UsingFileOps use(ops);
          replaceFilesCommitted({{c.file, "new bytes"}}, kCommitRecord);
        },
        test::Stopped);
    const std::string record = read(kCommitRecord);
    const std::size_t from = record.find('\n') + 1;
    std::vector<std::string> entry;
    std::stringstream fields(record.substr(from, record.size() - from - 1));
    for (std::string f; std::getline(fields, f, '\t');) entry.push_back(f);
    ASSERT_EQ(entry.size(), 8u) << record;
    c.reach(entry);
    std::string changed = record.substr(0, from);
    for (const auto& f : entry) changed += f + (&f == &entry.back() ? "\n" : "\t");
    write(kCommitRecord, changed);

    const Recovery r = recoverInterruptedCommit(kCommitRecord);
    EXPECT_EQ(r.outcome, Recovery::Discarded);
    EXPECT_NE(r.reason.find("does not own"), std::string::npos) << r.reason;
    for (const auto& [name, bytes] : game) EXPECT_EQ(read(name), bytes) << name;
    EXPECT_FALSE(exists(kCommitRecord));
  }
}

// Counts the syncs and fails the one numbered `failAt` (from 1; 0 fails none).
struct FailingSyncOps : FileOps {
  explicit FailingSyncOps(int at) : failAt(at) {}
  int failAt, count = 0;
  platform::Error syncFile(platform::FileHandle fd) override {
    if (++count == failAt) return platform::errorOf(platform::ErrorKind::Other);
    return FileOps::syncFile(fd);
  }
};

TEST_F(CommitRecord, EverySyncIsCheckedAndOnlyTheLastComesAfterTheRecord) {
  const std::vector<FileContent> two{{"dayfile.dat", "new day"}, {"stock.dat", "new stock"}};
  FailingSyncOps counting(0);
  {
    UsingFileOps use(counting);
    replaceFilesCommitted(two, kCommitRecord);
  }
  // The two files and the record, the folder holding them all, the folder after the renames.
  ASSERT_EQ(counting.count, 5);
  for (int failAt = 1; failAt <= counting.count; ++failAt) {
    SCOPED_TRACE(failAt);
    reset();
    FailingSyncOps ops(failAt);
    // Each sync names what it was for: a file, the record, or the folder.
    const char* named[] = {"dayfile.dat", "stock.dat", kCommitRecord, ".", "."};
    const bool applied = failAt == counting.count;
    test::expectRunError(
        [&] {
          UsingFileOps use(ops);
          replaceFilesCommitted(two, kCommitRecord);
        },
        "Device I/O error", named[failAt - 1],
        {.exitStatus = kExitIoError,
         .detailHas =
             applied ? "the update was applied but may not be on disk" : "nothing was changed"});
    EXPECT_EQ(read("dayfile.dat"), applied ? "new day" : "old day");
    EXPECT_EQ(read("stock.dat"), applied ? "new stock" : "old stock");
    if (failAt == counting.count) {
      // The record stays until the renames are known to be on disk: a next
      // run that finds every file in place only removes it ...
      const std::string record = read(kCommitRecord);
      EXPECT_EQ(recoverInterruptedCommit(kCommitRecord).outcome, Recovery::Finished);
      EXPECT_EQ(listing(), gameFiles);
      // ... and one that comes back after the game has played on the new
      // night keeps that play.
      write(kCommitRecord, record);
      write("stock.dat", "new stock, traded");
      EXPECT_EQ(recoverInterruptedCommit(kCommitRecord).outcome, Recovery::Finished);
      EXPECT_EQ(read("stock.dat"), "new stock, traded");
      EXPECT_EQ(read("dayfile.dat"), "new day");
    }
    EXPECT_EQ(listing(), gameFiles);
  }
}

TEST_F(CommitRecord, TheFolderLockMakesASecondRunWaitThenGiveUp) {
  int held = ::open(".", O_RDONLY | O_DIRECTORY);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  const auto start = std::chrono::steady_clock::now();
  // The folder is named in full, as a scheduler's log shows it.
  test::expectRunError([] { FolderLock second(".", 200); }, "Game folder in use",
                       std::filesystem::canonical(dir_).string(),
                       {.exitStatus = kExitTempFail, .detailHas = "nothing was changed"});
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
  ::close(held);
  FolderLock first(".", 0);  // free again
  int again = ::open(".", O_RDONLY | O_DIRECTORY);
  EXPECT_NE(::flock(again, LOCK_EX | LOCK_NB), 0) << "the lock is held while it lives";
  ::close(again);
}

// A folder that cannot be opened is no busy folder: it fails at once, not
// after the wait for another run.
TEST_F(CommitRecord, AFolderThatCannotBeOpenedIsNotInUse) {
  const auto start = std::chrono::steady_clock::now();
  test::expectRunError([] { FolderLock lock("nowhere", 5000); }, "File not found", "nowhere",
                       {.exitStatus = kExitNoInput});
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

// What stopped runs left, the record's own temporary files among them, goes
// when a program enters the folder; a record that is there stays for recovery.
TEST_F(CommitRecord, EnteringTheFolderClearsWhatStoppedRunsLeft) {
  for (const char* stale : {".midnight.commit.abc123.~tmp", ".stock.dat.abc123.~tmp",
                            ".stock.dat.abc123.~old", ".qrvuser.dat.~tmp"}) {
    write(stale, "left over");
  }
  {
    const GameFolderSession session =
        enterGameFolder({"dayfile.dat", "stock.dat", "qrvuser.dat"}, {}, {}, {}, 100);
  }
  EXPECT_EQ(listing(), gameFiles);
}

}  // namespace
}  // namespace qx
