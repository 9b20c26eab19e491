// The platform layer's promises that the file layer builds on, checked on
// every system the programs are built for.

#include "platform/platform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "files/commit_record.h"
#include "files/file_names.h"
#include "files/file_read.h"
#include "files/file_replace.h"
#include "files/folder_lock.h"
#include "game/run_error.h"
#include "tests/test_support.h"

namespace qx {
namespace {

using platform::ErrorKind;

// Tests hand bare names to the fixture's helpers and to the platform calls alike, so both must
// resolve them in the same folder.
class Platform : public test::ScratchDir {};

TEST_F(Platform, FailuresComeAsOneKind) {
  write("there.txt", "x");
  platform::ReadResult missing = platform::readWholeFile("absent.txt", 100);
  EXPECT_EQ(missing.outcome, platform::ReadResult::Failed);
  EXPECT_EQ(missing.error.kind, ErrorKind::NotFound);
  EXPECT_FALSE(missing.error.text.empty());

  platform::FileHandle file = platform::kNoFile;
  EXPECT_EQ(platform::createNewFile("there.txt", 0666, file).kind, ErrorKind::Exists);
  EXPECT_EQ(read("there.txt"), "x") << "a name that is taken is never written";

  // A folder is no file to read; a missing folder is a path not found.
  platform::ReadResult folder = platform::readWholeFile(".", 100);
  EXPECT_EQ(folder.outcome, platform::ReadResult::Failed);
  // Reading a folder must give this one kind on every system, though it is neither missing nor a
  // name already taken.
  EXPECT_EQ(folder.error.kind, ErrorKind::AccessDenied);
  try {
    // readFile reports by throwing, unlike readWholeFile, which hands back an outcome; the line
    // after it runs only if nothing was thrown.
    readFile("nodir/stock.dat");
    ADD_FAILURE() << "no failure";
  } catch (const RunError& e) {
    EXPECT_EQ(e.failure(), "Path not found");
    EXPECT_EQ(e.exitStatus(), kExitNoInput);
  }
}

TEST_F(Platform, BytesGoInAndOutUnchanged) {
  // Line ends, an end-of-file byte and every other byte as they are: no text mode.
  std::string bytes;
  // Appending byte by byte keeps the zero byte, which a C string literal would take as its end.
  // With the five bytes added next the file holds 261.
  for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
  bytes += "\r\n\n\r\x1a";
  replaceFile("all.bin", bytes);
  EXPECT_EQ(readFile("all.bin"), bytes);
  EXPECT_EQ(read("all.bin"), bytes);
  // Five bytes over 261: a replacement that wrote into the old file without cutting it would leave
  // a tail.
  replaceFile("all.bin", "short");
  EXPECT_EQ(readFile("all.bin"), "short") << "the old file is replaced whole";
}

TEST_F(Platform, AFileIsKnownByItsIdentityNotItsName) {
  write("one.txt", "1");
  write("two.txt", "2");
  const platform::FileStatus one = platform::statusOf("one.txt", platform::Links::Follow);
  const platform::FileStatus again = platform::statusOf("one.txt", platform::Links::Follow);
  const platform::FileStatus two = platform::statusOf("two.txt", platform::Links::Follow);
  // Stops here if either file is missing, since the identities compared below would then mean
  // nothing.
  ASSERT_TRUE(one.exists && two.exists);
  EXPECT_EQ(one.kind, platform::FileKind::Regular);
  EXPECT_EQ(one.size, 1);
  // Device and inode are compared as a pair because an inode number is unique only within its
  // device.
  EXPECT_EQ(std::make_pair(one.device, one.inode), std::make_pair(again.device, again.inode));
  EXPECT_NE(std::make_pair(one.device, one.inode), std::make_pair(two.device, two.inode));
  EXPECT_TRUE(sameFile("one.txt", "ONE.TXT"));
  EXPECT_FALSE(sameFile("one.txt", "two.txt"));
  // A replaced file is a new file: what a commit record tells apart.
  const FileState before = fileStateOf("one.txt");
  replaceFile("one.txt", "one again");
  const FileState after = fileStateOf("one.txt");
  EXPECT_NE(std::make_pair(before.device, before.inode), std::make_pair(after.device, after.inode));
  EXPECT_EQ(after.size, 9);
}

TEST_F(Platform, AListingKeepsEachNamesCase) {
  write("MiXeD.Dat", "m");
  write("lower.txt", "l");
  std::optional<std::vector<std::string>> names = platform::listFolder(".");
  ASSERT_TRUE(names.has_value());
  // A listing may or may not carry the two dot entries, and its order is not relied on, so they
  // are dropped and the rest sorted. Byte order puts "M" before "l".
  std::erase_if(*names, [](const std::string& n) { return n == "." || n == ".."; });
  std::sort(names->begin(), names->end());
  EXPECT_EQ(*names, (std::vector<std::string>{"MiXeD.Dat", "lower.txt"}));
  // A folder that cannot be listed gives no value, which a caller can tell from an empty list.
  EXPECT_FALSE(platform::listFolder("absent").has_value());
  EXPECT_EQ(readFile("MIXED.DAT"), "m");
}

TEST_F(Platform, PathsSplitAtTheirLastSeparator) {
  struct Case {
    const char* path;
    const char* folder;
    const char* name;
  };
  // A bare name belongs to ".", and a file directly under the root keeps "/" as its folder instead
  // of an empty string.
  const Case cases[] = {{"stock.dat", ".", "stock.dat"},
                        {"sub/BULLETIN.TXT", "sub", "BULLETIN.TXT"},
                        {"a/b/c.txt", "a/b", "c.txt"},
                        {"/top.txt", "/", "top.txt"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const platform::PathParts parts = platform::splitPath(c.path);
    EXPECT_EQ(parts.folder, c.folder);
    EXPECT_EQ(parts.name, c.name);
  }
  EXPECT_EQ(platform::joinPath(".", "x.txt"), "x.txt");
  EXPECT_EQ(platform::joinPath("/", "x.txt"), "/x.txt");
  // Only the folder is compared after the round trip, so the test does not fix which separator
  // joinPath puts in.
  EXPECT_EQ(platform::splitPath(platform::joinPath("sub", "x.txt")).folder, "sub");
}

// The command a file with LF line ends is met with converts it, run as a
// sysop would run it, a name with a blank included. (Windows' more is not in
// wine; the Windows form is checked as text in windows_platform_test.)
TEST_F(Platform, TheLineEndFixGivesTheFileCrLf) {
  if (platform::separator() == '\\') GTEST_SKIP() << "the Windows form needs more.exe";
  for (const char* name : {"stock.dat", "old game.dat"}) {
    SCOPED_TRACE(name);
    write(name, "Stock 1,S1\n 2.5\n\nend\n");
    ASSERT_EQ(std::system(platform::lineEndFix(name).c_str()), 0) << platform::lineEndFix(name);
    EXPECT_EQ(read(name), "Stock 1,S1\r\n 2.5\r\n\r\nend\r\n");
  }
}

TEST_F(Platform, TheFolderLockIsHeldAgainstASecondTaker) {
  {
    FolderLock first(".", 0);
    const auto start = std::chrono::steady_clock::now();
    try {
      FolderLock second(".", 100);
      ADD_FAILURE() << "the lock was taken twice";
    } catch (const RunError& e) {
      EXPECT_EQ(e.failure(), "Game folder in use");
      EXPECT_EQ(e.exitStatus(), kExitTempFail);
    }
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
  }
  {
    FolderLock again(".", 0);  // free once the first is gone
    EXPECT_EQ(listing(), std::vector<std::string>{kLockFile}) << "seen by a run whose lock fails";
  }
  EXPECT_EQ(listing(), std::vector<std::string>{}) << "the lock file goes with the lock";
}

TEST_F(Platform, AStoppedUpdateIsFinishedOrUndoneByTheNextRun) {
  const std::vector<FileContent> update{{"dayfile.dat", "new day"}, {"stock.dat", "new stock"}};
  for (bool tradedSince : {false, true}) {
    SCOPED_TRACE(tradedSince ? "played on since" : "nothing since");
    write("dayfile.dat", "old day");
    write("stock.dat", "old stock");
    test::StopBeforeRename stop(3);  // the record and the day file are in place
    EXPECT_THROW(
        {
          UsingFileOps use(stop);
          replaceFilesCommitted(update, kCommitRecord);
        },
        test::Stopped);
    ASSERT_TRUE(exists(kCommitRecord));
    EXPECT_EQ(read("dayfile.dat"), "new day");
    EXPECT_EQ(read("stock.dat"), "old stock");
    if (tradedSince) write("stock.dat", "old stock, traded");
    const Recovery recovery = recoverInterruptedCommit(kCommitRecord);
    // Played on since: the day file is put back, so both are of the night before.
    EXPECT_EQ(recovery.outcome, tradedSince ? Recovery::RolledBack : Recovery::Finished);
    EXPECT_EQ(read("dayfile.dat"), tradedSince ? "old day" : "new day");
    EXPECT_EQ(read("stock.dat"), tradedSince ? "old stock, traded" : "new stock");
    EXPECT_EQ(listing(), (std::vector<std::string>{"dayfile.dat", "stock.dat"}))
        << "no record or temporary file is left";
  }
}

}  // namespace
}  // namespace qx
