#include "files/file_names.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>

#include "files/file_read.h"
#include "files/file_replace.h"
#include "game/run_error.h"
#include "tests/test_support.h"

namespace qx {
namespace {

class FileNames : public test::ScratchDir {};

TEST_F(FileNames, NamesMatchWithoutRegardToCase) {
  write("dayfile.dat", "lower");
  EXPECT_EQ(resolvePath("DAYFILE.DAT"), "dayfile.dat");
  EXPECT_EQ(readFile("DAYFILE.DAT"), "lower");
  replaceFile("DayFile.Dat", "new");
  // A single entry shows that the differently spelled name replaced the old file instead of
  // creating a twin beside it.
  EXPECT_EQ(listing(), std::vector<std::string>{"dayfile.dat"});
  EXPECT_EQ(read("dayfile.dat"), "new");
  // Folders of a path are matched too; a new file keeps the name as given.
  ::mkdir("Bulletins", 0777);
  replaceFile("BULLETINS/New.TXT", "x");
  EXPECT_TRUE(exists("Bulletins/New.TXT"));
}

// Every letter folds: a name given in capitals finds the file in small
// letters and the other way round ("TALLYGEN quiz.cfg" finds QUIZ.CFG).
TEST_F(FileNames, EveryLetterFoldsBothWays) {
  for (char c = 'a'; c <= 'z'; ++c) {
    const std::string lower = std::string("x") + c + ".cfg";
    std::string upper = lower;
    // The cast to unsigned char matters because toupper is undefined for negative values other
    // than EOF.
    for (char& u : upper) u = static_cast<char>(std::toupper(static_cast<unsigned char>(u)));
    SCOPED_TRACE(lower);
    write(lower, "l");
    EXPECT_EQ(resolvePath(upper), lower);
    ::unlink(lower.c_str());
    // The lower-case file must be unlinked by now: with both present, the lookup would be
    // ambiguous instead of finding this one.
    write(upper, "u");
    EXPECT_EQ(resolvePath(lower), upper);
    ::unlink(upper.c_str());
  }
}

// Two files are one only when both the device and the file number agree: a
// bulletin on another file system may share a game file's inode number.
TEST_F(FileNames, OneFileIsTheSameDeviceAndNumber) {
  FileKey a, b;
  a.exists = b.exists = true;
  a.inode = b.inode = 42;
  a.device = 1;
  b.device = 2;
  EXPECT_FALSE(sameFile(a, b));
  b.device = 1;
  EXPECT_TRUE(sameFile(a, b));
}

TEST_F(FileNames, CaseTwinsAreAmbiguousEvenWhenOneIsExact) {
  write("dayfile.dat", "lower");
  write("DAYFILE.DAT", "upper");
  ::mkdir("Text", 0777);
  ::mkdir("TEXT", 0777);
  // An exact match does not win over its twin. The last name has no file at all: its folder part
  // already matches both Text and TEXT, so the lookup fails there.
  for (const char* asked : {"dayfile.dat", "DAYFILE.DAT", "DayFile.Dat", "text/page.txt"}) {
    SCOPED_TRACE(asked);
    const bool folders = std::string(asked).find('/') != std::string::npos;
    if (const auto e = test::expectRunError(
            [&] { readFile(asked); }, "Ambiguous file name", asked,
            {.exitStatus = kExitDataError, .detailHas = folders ? "TEXT" : "DAYFILE.DAT"})) {
      // The detail must name both twins, so the user can see which two entries clash; the call
      // above checked the other one.
      EXPECT_NE(e->detail().find(folders ? "Text" : "dayfile.dat"), std::string::npos);
    }
  }
}

TEST_F(FileNames, LinksAreFollowedFromTheirOwnFolder) {
  ::mkdir("text", 0777);
  write("text/real.txt", "r");
  ASSERT_EQ(::symlink("real.txt", "text/hop.txt"), 0);      // relative to text/
  ASSERT_EQ(::symlink("text/hop.txt", "BULLETIN.TXT"), 0);  // a chain
  EXPECT_EQ(followLinks("BULLETIN.TXT", "BULLETIN.TXT"), "text/real.txt");
  ASSERT_EQ(::symlink("gone.txt", "dangling"), 0);
  EXPECT_EQ(followLinks("dangling", "dangling"), "gone.txt");
  ASSERT_EQ(::symlink("loop", "loop"), 0);
  test::expectRunError([] { followLinks("loop", "loop"); }, "Path not found", "loop",
                       {.exitStatus = kExitCantCreate, .detail = "too many levels of links"});
  // As many links in a chain as the system follows, and one more.
  for (const int links : {40, 41}) {
    SCOPED_TRACE(links);
    const std::string folder = "chain" + std::to_string(links);
    ::mkdir(folder.c_str(), 0777);
    write(folder + "/end.txt", "e");
    for (int i = 1; i <= links; ++i) {
      const std::string to = i == links ? "end.txt" : "l" + std::to_string(i + 1);
      ASSERT_EQ(::symlink(to.c_str(), (folder + "/l" + std::to_string(i)).c_str()), 0);
    }
    const std::string first = folder + "/l1";
    if (links <= 40) {
      EXPECT_EQ(followLinks(first, first), folder + "/end.txt");
    } else {
      test::expectRunError([&] { followLinks(first, first); }, "Path not found", first,
                           {.detail = "too many levels of links"});
    }
  }
}

TEST_F(FileNames, SameFileInEverySpelling) {
  ::mkdir("sub", 0777);
  write("BULLETIN.TXT", "page");
  ASSERT_EQ(::symlink("BULLETIN.TXT", "page.lnk"), 0);
  ASSERT_EQ(::link("BULLETIN.TXT", "sub/hard.txt"), 0);
  struct Case {
    const char *a, *b;
    bool same;
  };
  // No new.txt is ever created, so those rows have no inode to compare and must be settled by
  // folder and name. The hard link is the opposite case: the names differ and only the inode
  // agrees.
  const Case cases[] = {
      {"BULLETIN.TXT", "BULLETIN.TXT", true}, {"BULLETIN.TXT", "./BULLETIN.TXT", true},
      {"BULLETIN.TXT", "bulletin.txt", true}, {"BULLETIN.TXT", "sub/../BULLETIN.TXT", true},
      {"BULLETIN.TXT", "page.lnk", true},     {"BULLETIN.TXT", "sub/hard.txt", true},
      {"new.txt", "NEW.TXT", true},           {"new.txt", "./new.txt", true},
      {"new.txt", "sub/../New.Txt", true},    {"BULLETIN.TXT", "BULLETIN.ANS", false},
      {"new.txt", "sub/new.txt", false},      {"new.txt", "nodir/new.txt", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " / " + c.b);
    EXPECT_EQ(sameFile(c.a, c.b), c.same);
  }
}

TEST_F(FileNames, ReadFailuresNameTheFile) {
  struct Case {
    const char* path;
    const char* failure;
    int status;
  };
  ::mkdir("folder", 0777);
  ASSERT_EQ(::mkfifo("pipe", 0666), 0);
  // Reading this device would never reach an end, so it has to be refused for its kind.
  ASSERT_EQ(::symlink("/dev/zero", "zero"), 0);
  const Case cases[] = {{"missing.dat", "File not found", kExitNoInput},
                        {"nodir/missing.dat", "Path not found", kExitNoInput},
                        {"folder", "Path/File access error", kExitNoInput},
                        {"", "Bad file name or number", kExitNoInput},
                        // Refused at once: a FIFO without a writer is never waited on.
                        {"pipe", "Path/File access error", kExitNoInput},
                        {"zero", "Path/File access error", kExitNoInput}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    test::expectRunError([&] { readFile(c.path); }, c.failure, c.path, {.exitStatus = c.status});
  }
}

TEST_F(FileNames, InputsOverTheLimitAreRefusedUnread) {
  write("big.dat", "");
  // Truncate grows the empty file without writing data, so one byte over the limit costs almost no
  // disk space.
  ASSERT_EQ(::truncate("big.dat", static_cast<off_t>(kMostInputBytes) + 1), 0);
  test::expectRunError([] { readFile("big.dat"); }, "File too large", "big.dat",
                       {.exitStatus = kExitDataError});
  // The limit itself is still allowed: a file of exactly kMostInputBytes is read whole.
  ASSERT_EQ(::truncate("big.dat", static_cast<off_t>(kMostInputBytes)), 0);
  EXPECT_EQ(readFile("big.dat").size(), kMostInputBytes);
}

}  // namespace
}  // namespace qx
