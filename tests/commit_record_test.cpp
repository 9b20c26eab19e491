#include "data/commit_record.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <sstream>

#include "data/folder_lock.h"
#include "data/run_error.h"
#include "tests/test_support.h"

namespace qx {
namespace {

// Fails the rename numbered `failAt` (from 1): the record's own rename is the
// first, so 2 stops a run with its record on disk and no file renamed.
class FailingRenameOps : public FileOps {
 public:
  explicit FailingRenameOps(int failAt) : failAt_(failAt) {}
  platform::Error rename(const std::string& from, const std::string& to) override {
    if (++count_ == failAt_) return platform::errorOf(platform::ErrorKind::Other);
    return FileOps::rename(from, to);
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
    for (const auto& n : listing()) ::unlink(n.c_str());
    write("dayfile.dat", "old day");
    write("stock.dat", "old stock");
    write("qrvuser.dat", "old players");
  }
  // A run stopped after `renamesDone` of the three renames: the next
  // file's rename fails, and the failure says the next run ends it.
  void stoppedRun(int renamesDone) {
    FailingRenameOps ops(renamesDone + 2);
    const std::vector<FileContent> update{
        {"dayfile.dat", "new day"}, {"stock.dat", "new stock"}, {"qrvuser.dat", "new players"}};
    test::expectRunError([&] { replaceFilesCommitted(update, kCommitRecord, ops); },
                         "Device I/O error", update.at(static_cast<std::size_t>(renamesDone)).path,
                         {.exitStatus = kExitIoError, .detailHas = "the next run ends it"});
    ASSERT_TRUE(exists(kCommitRecord));
  }
  std::vector<std::string> temporaries() {
    std::vector<std::string> t;
    for (const auto& n : listing()) {
      if (n.find(".~tmp") != std::string::npos) t.push_back(n);
    }
    return t;
  }
  const std::vector<std::string> gameFiles{"dayfile.dat", "qrvuser.dat", "stock.dat"};
};

TEST_F(CommitRecord, AStoppedRunIsFinishedWhenEveryFileIsProved) {
  for (int done = 0; done <= 2; ++done) {
    SCOPED_TRACE(done);
    reset();
    stoppedRun(done);
    EXPECT_EQ(read("dayfile.dat"), done >= 1 ? "new day" : "old day");
    EXPECT_EQ(recoverInterruptedCommit(kCommitRecord).outcome, Recovery::Finished);
    EXPECT_EQ(read("dayfile.dat"), "new day");
    EXPECT_EQ(read("stock.dat"), "new stock");
    EXPECT_EQ(read("qrvuser.dat"), "new players");
    EXPECT_EQ(listing(), gameFiles);
    EXPECT_EQ(recoverInterruptedCommit(kCommitRecord).outcome, Recovery::None);
  }
}

TEST_F(CommitRecord, ARecordThatCannotBeProvedIsDiscarded) {
  struct Case {
    const char* what;
    int renamesDone;
    std::function<void()> meanwhile;
    const char* reason;
  };
  const Case cases[] = {
      // The game ran a day on the old files and recorded a trade.
      {"a trade since", 0, [this] { write("qrvuser.dat", "old players, traded"); },
       "qrvuser.dat has changed"},
      {"a trade after a rename", 1, [this] { write("qrvuser.dat", "old players, traded"); },
       "qrvuser.dat has changed"},
      // A power cut kept the record but lost one temporary file's name.
      {"a lost temporary file", 0, [this] { ::unlink(temporaries().front().c_str()); },
       "was lost or damaged"},
      {"a damaged temporary file", 0,
       [this] {
         for (const auto& n : temporaries()) write(n, "torn");
       },
       "was lost or damaged"},
      {"a record from elsewhere", 0,
       [this] { write(kCommitRecord, "QX-COMMIT 1\n../x\tx\ty\t-\t1\t0\t-\t0\n"); },
       "does not own"},
      {"an unreadable record", 0, [this] { write(kCommitRecord, "garbage"); }, "cannot be read"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    reset();
    stoppedRun(c.renamesDone);
    c.meanwhile();
    std::vector<std::pair<std::string, std::string>> before;
    for (const auto& f : gameFiles) before.emplace_back(f, read(f));
    Recovery r = recoverInterruptedCommit(kCommitRecord);
    EXPECT_EQ(r.outcome, Recovery::Discarded);
    EXPECT_NE(r.reason.find(c.reason), std::string::npos) << r.reason;
    for (const auto& [f, bytes] : before) EXPECT_EQ(read(f), bytes) << f;
    if (std::string(c.what) != "a record from elsewhere" &&
        std::string(c.what) != "an unreadable record") {
      EXPECT_EQ(listing(), gameFiles);  // record and temporary files gone
    }
    EXPECT_FALSE(exists(kCommitRecord));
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
    FailingRenameOps ops(2);  // the record lands, the file's own rename fails
    test::expectRunError(
        [&] {
          replaceFilesCommitted({{c.file, "new bytes"}}, kCommitRecord, ops);
        },
        "Device I/O error", c.file, {.exitStatus = kExitIoError});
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
  platform::Error fsync(platform::FileHandle fd) override {
    if (++count == failAt) return platform::errorOf(platform::ErrorKind::Other);
    return FileOps::fsync(fd);
  }
};

TEST_F(CommitRecord, EverySyncIsCheckedAndOnlyTheLastComesAfterTheRecord) {
  const std::vector<FileContent> update{{"dayfile.dat", "new day"}, {"stock.dat", "new stock"}};
  FailingSyncOps counting(0);
  replaceFilesCommitted(update, kCommitRecord, counting);
  // The two files and the record, the folder holding them all, the folder after the renames.
  ASSERT_EQ(counting.count, 5);
  for (int failAt = 1; failAt <= counting.count; ++failAt) {
    SCOPED_TRACE(failAt);
    reset();
    FailingSyncOps ops(failAt);
    // Each sync names what it was for: a file, the record, or the folder.
    const char* named[] = {"dayfile.dat", "stock.dat", kCommitRecord, ".", "."};
    const bool applied = failAt == counting.count;
    test::expectRunError([&] { replaceFilesCommitted(update, kCommitRecord, ops); },
                         "Device I/O error", named[failAt - 1],
                         {.exitStatus = kExitIoError,
                          .detailHas = applied ? "the update was applied but may not be on disk"
                                               : "nothing was changed"});
    EXPECT_EQ(read("dayfile.dat"), applied ? "new day" : "old day");
    EXPECT_EQ(read("stock.dat"), applied ? "new stock" : "old stock");
    if (failAt == counting.count) {
      // The record stays until the renames are known to be on disk: a next
      // run that finds every file in place only removes it ...
      const std::string record = read(kCommitRecord);
      EXPECT_EQ(recoverInterruptedCommit(kCommitRecord).outcome, Recovery::Finished);
      EXPECT_EQ(listing(), gameFiles);
      // ... and one that comes back after the game has played on changes nothing.
      write(kCommitRecord, record);
      write("stock.dat", "new stock, traded");
      EXPECT_EQ(recoverInterruptedCommit(kCommitRecord).outcome, Recovery::Discarded);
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

}  // namespace
}  // namespace qx
