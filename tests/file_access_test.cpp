#include "data/file_access.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "data/run_error.h"
#include "tests/test_support.h"

namespace qx {
namespace {

class FileAccess : public test::ScratchDir {};

// Writes a few bytes, then reports a full disk.
class FullDiskOps : public FileOps {
 public:
  // The room is one budget for the object's lifetime, shared by all files written through it, so
  // its size decides which file of a group fails.
  explicit FullDiskOps(std::size_t room) : room_(room) {}
  long write(int fd, const char* data, std::size_t size) override {
    if (room_ == 0) {
      errno = ENOSPC;
      return -1;
    }
    // Gives a short write before the failure: with room 5 and 1000 bytes asked, the first call
    // returns 5 and the next returns -1 with ENOSPC. A caller that ignored the returned count
    // would miss the full disk.
    std::size_t n = std::min(size, room_);
    room_ -= n;
    return FileOps::write(fd, data, n);
  }

 private:
  std::size_t room_;
};

// Fails the rename numbered `failAt` (from 1).
class FailingRenameOps : public FileOps {
 public:
  explicit FailingRenameOps(int failAt) : failAt_(failAt) {}
  int rename(const char* from, const char* to) override {
    // The count runs on across files, and only the one matching call fails; later renames work
    // again.
    if (++count_ == failAt_) {
      errno = EIO;
      return -1;
    }
    return FileOps::rename(from, to);
  }

 private:
  int failAt_;
  int count_ = 0;
};

TEST_F(FileAccess, NamesMatchWithoutRegardToCase) {
  write("dayfile.dat", "lower");
  EXPECT_EQ(resolvePath("DAYFILE.DAT"), "dayfile.dat");
  EXPECT_EQ(readFile("DAYFILE.DAT"), "lower");
  replaceFile("DayFile.Dat", "new");
  // A single entry proves the replacement went to the existing lower-case name instead of creating
  // a second file beside it.
  EXPECT_EQ(listing(), std::vector<std::string>{"dayfile.dat"});
  EXPECT_EQ(read("dayfile.dat"), "new");
  // An exact name wins over a case-insensitive one.
  write("DAYFILE.DAT", "upper");
  EXPECT_EQ(readFile("DAYFILE.DAT"), "upper");
  EXPECT_EQ(readFile("dayfile.dat"), "new");
  // Two matches and no exact one cannot be decided.
  try {
    readFile("DayFile.dat");
    // Reached only when nothing was thrown. FAIL returns from the test without throwing, so the
    // catch below cannot swallow it.
    FAIL();
  } catch (const RunError& e) {
    EXPECT_EQ(e.failure(), "Ambiguous file name");
    EXPECT_NE(e.detail().find("DAYFILE.DAT"), std::string::npos);
  }
  // Folders of a path are matched too; a new file keeps the name as given.
  ::mkdir("Bulletins", 0777);
  replaceFile("BULLETINS/New.TXT", "x");
  EXPECT_TRUE(exists("Bulletins/New.TXT"));
}

TEST_F(FileAccess, ReadFailuresNameTheFile) {
  struct Case {
    const char* path;
    const char* failure;
    int status;
  };
  ::mkdir("folder", 0777);
  const Case cases[] = {{"missing.dat", "File not found", kExitNoInput},
                        {"nodir/missing.dat", "Path not found", kExitNoInput},
                        {"folder", "Path/File access error", kExitNoInput},
                        {"", "Bad file name or number", kExitNoInput}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    try {
      readFile(c.path);
      FAIL();
    } catch (const RunError& e) {
      EXPECT_EQ(e.failure(), c.failure);
      EXPECT_EQ(e.file(), c.path);
      EXPECT_EQ(e.exitStatus(), c.status);
    }
  }
}

TEST_F(FileAccess, WriteFailures) {
  ::mkdir("folder", 0777);
  struct Case {
    const char* path;
    const char* failure;
  };
  const Case cases[] = {{"nodir/out.txt", "Path not found"},
                        {"folder", "Path/File access error"},
                        {"", "Bad file name or number"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    try {
      replaceFile(c.path, "x");
      FAIL();
    } catch (const RunError& e) {
      EXPECT_EQ(e.failure(), c.failure);
    }
  }
}

TEST_F(FileAccess, ReadOnlyFileIsNotReplaced) {
  if (::geteuid() == 0) GTEST_SKIP() << "root ignores permission bits";
  write("ro.txt", "old");
  ::chmod("ro.txt", 0444);
  try {
    // Renaming over a file needs write permission on its folder, not on the file, so mode 0444
    // alone would not stop a replacement made that way.
    replaceFile("ro.txt", "new");
    FAIL();
  } catch (const RunError& e) {
    EXPECT_EQ(e.failure(), "Path/File access error");
  }
  EXPECT_EQ(read("ro.txt"), "old");
}

TEST_F(FileAccess, FullDiskHalfWayLeavesTheOldFile) {
  write("stock.dat", "old content\r\n");
  FullDiskOps ops(5);
  try {
    replaceFile("stock.dat", std::string(1000, 'x'), ops);
    FAIL();
  } catch (const RunError& e) {
    EXPECT_EQ(e.failure(), "Disk full");
    EXPECT_EQ(e.file(), "stock.dat");
  }
  EXPECT_EQ(read("stock.dat"), "old content\r\n");
  EXPECT_EQ(listing(), std::vector<std::string>{"stock.dat"});
}

TEST_F(FileAccess, ReplaceFilesPreparesAllBeforeAny) {
  write("a.txt", "old a");
  write("b.txt", "old b");
  FullDiskOps ops(6);  // room for the first file only
  // "new a" takes 5 of the 6 bytes, leaving 1 for "new b", so the failure comes while the second
  // file is being prepared.
  EXPECT_THROW(replaceFiles({{"a.txt", "new a"}, {"b.txt", "new b"}}, ops), RunError);
  EXPECT_EQ(read("a.txt"), "old a");
  EXPECT_EQ(read("b.txt"), "old b");
  EXPECT_EQ(listing(), (std::vector<std::string>{"a.txt", "b.txt"}));
  replaceFiles({{"a.txt", "new a"}, {"b.txt", "new b"}});
  EXPECT_EQ(read("b.txt"), "new b");
}

TEST_F(FileAccess, InterruptedCommitIsFinishedByTheNextRun) {
  write("dayfile.dat", "old day");
  write("stock.dat", "old stock");
  write("qrvuser.dat", "old players");
  FailingRenameOps ops(3);  // record renamed, then day file, then the stock rename fails
  EXPECT_THROW(
      replaceFilesCommitted(
          {{"dayfile.dat", "new day"}, {"stock.dat", "new stock"}, {"qrvuser.dat", "new players"}},
          "update.commit", ops),
      RunError);
  EXPECT_EQ(read("dayfile.dat"), "new day");
  EXPECT_EQ(read("stock.dat"), "old stock");
  EXPECT_TRUE(exists("update.commit"));
  // The second half of the commit runs with the real operations and has only the record's name to
  // go by. It returns true when there was a commit to finish; the repeat call below returns false
  // because the record is gone.
  EXPECT_TRUE(finishInterruptedReplace("update.commit"));
  EXPECT_EQ(read("stock.dat"), "new stock");
  EXPECT_EQ(read("qrvuser.dat"), "new players");
  EXPECT_EQ(listing(), (std::vector<std::string>{"dayfile.dat", "qrvuser.dat", "stock.dat"}));
  EXPECT_FALSE(finishInterruptedReplace("update.commit"));
}

TEST_F(FileAccess, FailureBeforeTheRecordChangesNothing) {
  write("dayfile.dat", "old day");
  write("stock.dat", "old stock");
  // "new day" uses 7 bytes and leaves 2 of the 9 that "new stock" needs.
  FullDiskOps ops(9);
  EXPECT_THROW(replaceFilesCommitted({{"dayfile.dat", "new day"}, {"stock.dat", "new stock"}},
                                     "update.commit", ops),
               RunError);
  EXPECT_EQ(read("dayfile.dat"), "old day");
  EXPECT_EQ(listing(), (std::vector<std::string>{"dayfile.dat", "stock.dat"}));
}

TEST_F(FileAccess, ALinkAtTheTemporaryNameIsNotWrittenThrough) {
  write("victim.txt", "keep me");
  write("stock.dat", "old");
  // Opening this name in the ordinary way would follow the link and put the new stock contents
  // into victim.txt.
  ASSERT_EQ(::symlink("victim.txt", temporaryPathFor("stock.dat").c_str()), 0);
  replaceFile("stock.dat", "new");
  EXPECT_EQ(read("victim.txt"), "keep me");
  EXPECT_EQ(read("stock.dat"), "new");
}

TEST_F(FileAccess, StrayTemporariesAreRemoved) {
  write("stock.dat", "s");
  write(temporaryPathFor("stock.dat"), "half");
  // The name is given in upper case while the files are in lower case, so the temporary has to be
  // found through the same case-insensitive matching.
  removeStrayTemporaries({"STOCK.DAT"});
  EXPECT_EQ(listing(), std::vector<std::string>{"stock.dat"});
}

}  // namespace
}  // namespace qx
