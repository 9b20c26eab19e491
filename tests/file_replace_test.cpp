#include "files/file_replace.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>

#include "files/file_errors.h"
#include "files/file_names.h"
#include "files/file_read.h"
#include "game/run_error.h"
#include "tests/scripted_file_ops.h"
#include "tests/test_support.h"

namespace qx {
namespace {

class FileReplace : public test::ScratchDir {
 protected:
  bool noTemporaries(const std::string& folder = ".") {
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
      if (e.path().filename().string().find(".~tmp") != std::string::npos) return false;
    }
    return true;
  }
};

// Writes a few bytes, then reports a full disk.
class FullDiskOps : public FileOps {
 public:
  explicit FullDiskOps(std::size_t room) : room_(room) {}
  platform::Written writeSome(platform::FileHandle fd, const char* data,
                              std::size_t size) override {
    if (room_ == 0) return {0, platform::errorOf(platform::ErrorKind::DiskFull)};
    std::size_t n = std::min(size, room_);
    room_ -= n;
    return FileOps::writeSome(fd, data, n);
  }

 private:
  std::size_t room_;
};

TEST_F(FileReplace, WriteFailures) {
  ::mkdir("folder", 0777);
  ASSERT_EQ(::mkfifo("pipe", 0666), 0);
  struct Case {
    const char* path;
    const char* failure;
    const char* detail;
  };
  const Case cases[] = {{"nodir/out.txt", "Path not found", ""},
                        {"folder", "Path/File access error", ""},
                        {"", "Bad file name or number", ""},
                        {"pipe", "Path/File access error", "a FIFO"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    test::expectRunError([&] { replaceFile(c.path, "x"); }, c.failure, c.path,
                         {.exitStatus = kExitCantCreate, .detailHas = c.detail});
  }
  struct stat st;
  ASSERT_EQ(::lstat("pipe", &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "a FIFO is never replaced by a file";
  EXPECT_TRUE(noTemporaries());
}

// Root ignores permission bits, so as root the case runs in a child that has
// become nobody, in a folder open to it.
TEST_F(FileReplace, ReadOnlyFileIsNotReplaced) {
  const auto replaceReadOnly = [] {
    test::expectRunError([] { replaceFile("ro.txt", "new"); }, "Path/File access error", "ro.txt",
                         {.exitStatus = kExitCantCreate, .detailHas = "(read-only)"});
  };
  write("ro.txt", "old");
  ::chmod("ro.txt", 0444);
  if (::geteuid() != 0) {
    replaceReadOnly();
  } else {
    ::chmod(".", 0777);
    ASSERT_EQ(::chown("ro.txt", 65534, 65534), 0);
    const pid_t child = ::fork();
    if (child == 0) {
      const gid_t groups[] = {65534};
      const bool became =
          ::setgroups(1, groups) == 0 && ::setgid(65534) == 0 && ::setuid(65534) == 0;
      if (became) replaceReadOnly();
      ::_exit(!became ? 1 : ::testing::Test::HasFailure() ? 2 : 0);
    }
    int status = -1;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: could not become nobody; 2: the replacement went on";
  }
  EXPECT_EQ(read("ro.txt"), "old");
}

TEST_F(FileReplace, FullDiskHalfWayLeavesTheOldFile) {
  write("stock.dat", "old content\r\n");
  FullDiskOps ops(5);
  test::expectRunError(
      [&] {
        UsingFileOps use(ops);
        replaceFile("stock.dat", std::string(1000, 'x'));
      },
      "Disk full", "stock.dat", {.exitStatus = kExitIoError});
  EXPECT_EQ(read("stock.dat"), "old content\r\n");
  EXPECT_EQ(listing(), std::vector<std::string>{"stock.dat"});
}

TEST_F(FileReplace, ReplaceFilesPreparesAllBeforeAny) {
  write("a.txt", "old a");
  write("b.txt", "old b");
  FullDiskOps ops(6);  // room for the first file only
  test::expectRunError(
      [&] {
        UsingFileOps use(ops);
        replaceFiles({{"a.txt", "new a"}, {"b.txt", "new b"}});
      },
      "Disk full", "b.txt", {.exitStatus = kExitIoError});
  EXPECT_EQ(read("a.txt"), "old a");
  EXPECT_EQ(read("b.txt"), "old b");
  EXPECT_EQ(listing(), (std::vector<std::string>{"a.txt", "b.txt"}));
  replaceFiles({{"a.txt", "new a"}, {"b.txt", "new b"}});
  EXPECT_EQ(read("b.txt"), "new b");
}

TEST_F(FileReplace, OwnerGroupAndModeAreKept) {
  write("qrvuser.dat", "old");
  ASSERT_EQ(::chmod("qrvuser.dat", 0640), 0);
  const bool root = ::geteuid() == 0;
  // As root (a crontab), the file stays the game user's.
  if (root) {
    ASSERT_EQ(::chown("qrvuser.dat", 65534, 65534), 0);
  }
  replaceFile("qrvuser.dat", "new");
  struct stat st;
  ASSERT_EQ(::stat("qrvuser.dat", &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  if (root) {
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
  }
  EXPECT_EQ(read("qrvuser.dat"), "new");
}

// A door user given access by an access list keeps it, and so does any
// other extended attribute (a security label among them) the file had.
TEST_F(FileReplace, AccessListsAndExtendedAttributesAreKept) {
  write("qrvuser.dat", "old");
  // user::rw-, user:65534:rw-, group::r--, mask::rw-, other::---
  const std::uint32_t head = 2;
  struct Entry {
    std::uint16_t tag, perm;
    std::uint32_t id;
  };
  const Entry entries[] = {{1, 6, ~0u}, {2, 6, 65534}, {4, 4, ~0u}, {0x10, 6, ~0u}, {0x20, 0, ~0u}};
  std::string acl(reinterpret_cast<const char*>(&head), 4);
  acl.append(reinterpret_cast<const char*>(entries), sizeof entries);
  // Values empty, short and large: each is kept whole.
  const std::pair<const char*, std::string> attributes[] = {
      {"user.door", "save allowed"},
      {"user.empty", ""},
      {"user.large", std::string(3000, 'L') + "end"},
      {"system.posix_acl_access", acl}};
  for (const auto& [name, value] : attributes) {
    if (::setxattr("qrvuser.dat", name, value.data(), value.size(), 0) != 0) {
      GTEST_SKIP() << "this file system takes no " << name << ": " << std::strerror(errno);
    }
  }
  replaceFile("qrvuser.dat", "new");
  for (const auto& [name, value] : attributes) {
    std::string got(65536, '\0');
    const ssize_t n = ::getxattr("qrvuser.dat", name, got.data(), got.size());
    ASSERT_GE(n, 0) << name << " was lost";
    got.resize(static_cast<std::size_t>(n));
    EXPECT_EQ(got, value) << name;
  }
  EXPECT_EQ(read("qrvuser.dat"), "new");
}

// Only absence is absence: a file that cannot be looked at is a failure.
TEST_F(FileReplace, ReadIfPresentTellsAbsenceFromFailure) {
  EXPECT_FALSE(readIfPresent("TALLYGEN.DAT").has_value());
  write("plain", "x");
  test::expectRunError([] { readIfPresent("plain/TALLYGEN.DAT"); }, "Path not found",
                       "plain/TALLYGEN.DAT", {.exitStatus = kExitNoInput});
}

// A file read to be replaced is still as read only while it holds the same
// bytes: a save of any size, and a removal, change it; one that can no longer
// be read stops the run with that failure.
TEST_F(FileReplace, AFileIsStillAsReadOnlyWithTheSameBytes) {
  struct Row {
    const char* what;
    std::function<void()> meanwhile;
    bool still;
  };
  const Row rows[] = {
      {"untouched", [] {}, true},
      {"rewritten with the same bytes", [this] { write("qrvuser.dat", " 1 \r\nAnn,10\r\n"); },
       true},
      {"the same size, one byte changed", [this] { write("qrvuser.dat", " 1 \r\nAnn,19\r\n"); },
       false},
      {"a byte longer", [this] { write("qrvuser.dat", " 1 \r\nAnn,100\r\n"); }, false},
      {"a byte shorter", [this] { write("qrvuser.dat", " 1 \r\nAnn,1\r\n"); }, false},
      {"emptied", [this] { write("qrvuser.dat", ""); }, false},
      {"removed", [] { std::filesystem::remove("qrvuser.dat"); }, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    write("qrvuser.dat", " 1 \r\nAnn,10\r\n");
    const FileRead read = readTracked("qrvuser.dat");
    row.meanwhile();
    EXPECT_EQ(stillAsRead(read), row.still);
  }
  write("qrvuser.dat", " 1 \r\nAnn,10\r\n");
  const FileRead read = readTracked("qrvuser.dat");
  std::filesystem::remove("qrvuser.dat");
  std::filesystem::create_directory("qrvuser.dat");
  test::expectRunError([&] { stillAsRead(read); }, "Path/File access error", "qrvuser.dat");
}

// A file read as absent is still as read only while no file has its name.
TEST_F(FileReplace, AFileReadAsAbsentIsStillAsReadOnlyWhileAbsent) {
  const FileRead absent = readTrackedIfPresent("stock.dat");
  EXPECT_FALSE(absent.present);
  EXPECT_TRUE(stillAsRead(absent));
  write("stock.dat", "");
  EXPECT_FALSE(stillAsRead(absent)) << "a file made meanwhile, even empty, is a change";
  write("stock.dat", "S,1\r\n");
  const FileRead present = readTrackedIfPresent("stock.dat");
  EXPECT_TRUE(present.present);
  EXPECT_EQ(present.bytes, "S,1\r\n");
}

// A page whose rename fails puts the other page back: both pages are of one run.
TEST_F(FileReplace, ARenameThatFailsPutsTheSetBack) {
  write("TALLYGEN.DAT", "old history");
  write("BULLETIN.TXT", "old page");
  write("BULLETIN.ANS", "old ansi");
  struct FailThird : FileOps {
    int count = 0;
    platform::Error renameOver(const std::string& from, const std::string& to) override {
      if (++count == 3) return platform::errorOf(platform::ErrorKind::Busy);
      return FileOps::renameOver(from, to);
    }
  } ops;
  test::expectRunError(
      [&] {
        UsingFileOps use(ops);
        replaceFiles({{"TALLYGEN.DAT", "new history"},
                      {"BULLETIN.TXT", "new page"},
                      {"BULLETIN.ANS", "new ansi"}});
      },
      "Path/File access error", "BULLETIN.ANS",
      {.detailHas = "the files already replaced were put back; nothing was changed"});
  EXPECT_EQ(read("TALLYGEN.DAT"), "old history");
  EXPECT_EQ(read("BULLETIN.TXT"), "old page");
  EXPECT_EQ(read("BULLETIN.ANS"), "old ansi");
  EXPECT_EQ(listing(), (std::vector<std::string>{"BULLETIN.ANS", "BULLETIN.TXT", "TALLYGEN.DAT"}));
}

// Each cause of a failed rename in its own words, the system's reason in the
// detail: only the device failing is an I/O error.
TEST_F(FileReplace, AFailedRenameIsWordedByItsCause) {
  struct Case {
    platform::ErrorKind kind;
    const char* failure;
    int status;
  };
  const Case cases[] = {
      {platform::ErrorKind::AccessDenied, "Path/File access error", kExitCantCreate},
      {platform::ErrorKind::ReadOnly, "Path/File access error", kExitCantCreate},
      {platform::ErrorKind::Busy, "Path/File access error", kExitCantCreate},
      {platform::ErrorKind::MountPoint, "Path/File access error", kExitCantCreate},
      {platform::ErrorKind::NotFound, "File not found", kExitCantCreate},
      {platform::ErrorKind::PathNotFound, "Path not found", kExitCantCreate},
      {platform::ErrorKind::DiskFull, "Disk full", kExitIoError},
      {platform::ErrorKind::Other, "Device I/O error", kExitIoError},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.failure);
    write("a.txt", "old a");
    write("b.txt", "old b");
    struct FailSecond : FileOps {
      platform::ErrorKind kind;
      int count = 0;
      platform::Error renameOver(const std::string& from, const std::string& to) override {
        if (++count == 2) return platform::errorOf(kind);
        return FileOps::renameOver(from, to);
      }
    } ops;
    ops.kind = c.kind;
    test::expectRunError(
        [&] {
          UsingFileOps use(ops);
          replaceFiles({{"a.txt", "new a"}, {"b.txt", "new b"}});
        },
        c.failure, "b.txt",
        {.exitStatus = c.status,
         .detailHas = describeError(platform::errorOf(c.kind)) +
                      "; the files already replaced were put back"});
    EXPECT_EQ(read("a.txt"), "old a");
  }
}

// What the system layer found out is worded here, whichever call met it.
TEST(DescribeError, WordsWhatTheSystemLayerFound) {
  using platform::ErrorKind;
  struct Case {
    platform::Error error;
    const char* words;
  };
  const Case cases[] = {
      {{ErrorKind::Busy, "Sharing violation", 2},
       "held by another program (the game, or a caller's download?) for 2 seconds: Sharing "
       "violation"},
      {{ErrorKind::Busy, "Device or resource busy"},
       "held by another program (the game, or a caller's download?): Device or resource busy"},
      {{ErrorKind::MountPoint, {}}, "a mount point: a file mounted there cannot be replaced"},
      {{ErrorKind::ReadOnly, {}}, "the file is read-only"},
      {{ErrorKind::DiskFull, "No space left on device"}, "No space left on device"},
  };
  for (const auto& c : cases) EXPECT_EQ(describeError(c.error), c.words);
}

// A file that did not exist (a first bulletin) follows the umask, so a BBS
// of another user reads it under 022; one that existed keeps its own mode.
TEST_F(FileReplace, ANewFileFollowsTheUmask) {
  for (const auto& [mask, mode] : {std::pair{0022u, 0644u}, std::pair{0077u, 0600u}}) {
    SCOPED_TRACE(mask);
    const mode_t old = ::umask(mask);
    ::unlink("new.txt");
    replaceFile("new.txt", "first");
    ::umask(old);
    struct stat st;
    ASSERT_EQ(::stat("new.txt", &st), 0);
    EXPECT_EQ(st.st_mode & 07777, mode);
  }
}

// Replaced by a user who may not give the file its owner (another user's,
// shared through a group), the new file keeps at least the group.
TEST_F(FileReplace, AnotherUsersFileKeepsItsGroup) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as two users";
  ::chmod(".", 0777);
  write("shared.dat", "old");
  ASSERT_EQ(::chown("shared.dat", 1, 4242), 0);
  ASSERT_EQ(::chmod("shared.dat", 0664), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    // A user of the group, not the file's owner: the owner cannot be kept.
    const gid_t groups[] = {4242};
    const bool became = ::setgroups(1, groups) == 0 && ::setgid(65534) == 0 && ::setuid(65534) == 0;
    int status = 1;
    if (became) {
      try {
        replaceFile("shared.dat", "new");
        status = 0;
      } catch (...) {
        status = 2;
      }
    }
    ::_exit(status);
  }
  int status = -1;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  struct stat st;
  ASSERT_EQ(::stat("shared.dat", &st), 0);
  EXPECT_EQ(read("shared.dat"), "new");
  EXPECT_EQ(st.st_uid, 65534u);
  EXPECT_EQ(st.st_gid, 4242u) << "the group is kept";
  EXPECT_EQ(st.st_mode & 07777, 0664u);
}

// A failed sync is worded by its cause as a failed rename is: a full disk is
// "Disk full", a folder gone on the way "Path not found".
TEST_F(FileReplace, AFailedSyncIsWordedByItsCause) {
  struct Case {
    platform::ErrorKind kind;
    const char* failure;
    int status;
  };
  const Case cases[] = {{platform::ErrorKind::DiskFull, "Disk full", kExitIoError},
                        {platform::ErrorKind::PathNotFound, "Path not found", kExitCantCreate},
                        {platform::ErrorKind::Other, "Device I/O error", kExitIoError}};
  for (const auto& c : cases) {
    for (int nth : {1, 2}) {  // the file's sync, then the folder's
      SCOPED_TRACE(std::string(c.failure) + (nth == 1 ? ", the file" : ", the folder"));
      write("a.txt", "old a");
      test::ScriptedFileOps ops;
      ops.fail(test::ScriptedFileOps::Call::Fsync, nth, c.kind);
      test::expectRunError(
          [&] {
            UsingFileOps use(ops);
            replaceFile("a.txt", "new a");
          },
          c.failure, nth == 1 ? "a.txt" : ".", {.exitStatus = c.status});
      EXPECT_EQ(read("a.txt"), nth == 1 ? "old a" : "new a");
    }
  }
}

// A read-only file system refuses as a permission does: exit 73, not 74.
TEST_F(FileReplace, AReadOnlyFileSystemIsAnAccessError) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to mount";
  ::mkdir("ro", 0755);
  if (::mount("tmpfs", "ro", "tmpfs", MS_RDONLY, "size=64k") != 0) GTEST_SKIP() << "cannot mount";
  test::expectRunError([] { replaceFile("ro/page.txt", "x"); }, "Path/File access error",
                       "ro/page.txt",
                       {.exitStatus = kExitCantCreate, .detailHas = "Read-only file system"});
  ::umount("ro");
}

TEST_F(FileReplace, ALinkStaysALink) {
  ::mkdir("text", 0777);
  write("text/BULLETIN.TXT", "yesterday");
  ASSERT_EQ(::symlink("text/BULLETIN.TXT", "page.txt"), 0);
  ASSERT_EQ(::symlink("text/new.txt", "fresh.txt"), 0);  // names a file not yet made
  replaceFiles({{"page.txt", "today"}, {"fresh.txt", "first"}});
  struct stat st;
  ASSERT_EQ(::lstat("page.txt", &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(read("text/BULLETIN.TXT"), "today");
  EXPECT_EQ(read("text/new.txt"), "first");
  EXPECT_TRUE(noTemporaries());
  EXPECT_TRUE(noTemporaries("text"));
}

TEST_F(FileReplace, ACharacterDeviceIsWrittenInPlace) {
  ASSERT_EQ(::symlink("/dev/null", "off.txt"), 0);
  replaceFile("off.txt", "page");
  struct stat st;
  ASSERT_EQ(::stat("/dev/null", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
  ASSERT_EQ(::lstat("off.txt", &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
}

TEST_F(FileReplace, TemporaryNamesFitAndAreNeverBlocked) {
  // The longest names the folder takes are replaced like any other.
  for (std::size_t length : {200u, 250u, 255u}) {
    SCOPED_TRACE(length);
    const std::string name(length, 'b');
    write(name, "old");
    replaceFile(name, "new");
    EXPECT_EQ(read(name), "new");
  }
  // A name a killed run left that cannot be removed (here a folder) is passed by.
  ::mkdir(".stock.dat.~tmp", 0777);
  write("stock.dat", "old");
  replaceFile("stock.dat", "new");
  EXPECT_EQ(read("stock.dat"), "new");
}

TEST_F(FileReplace, StaleTemporariesAreRemovedNotFollowed) {
  write("victim.txt", "keep me");
  write("stock.dat", "old");
  ASSERT_EQ(::symlink("victim.txt", ".stock.dat.~tmp"), 0);
  write(".stock.dat.a1b2c3.~tmp", "half");
  write(".stock.dat.notours", "someone else's");
  // The shape of a temporary name with a tag the programs never make.
  write(".stock.dat.A1B2C3.~tmp", "someone else's");
  write(".stock.dat.a1-b2c.~old", "someone else's");
  removeStaleTemporaries(".", {"stock.dat"});
  EXPECT_EQ(listing(), (std::vector<std::string>{".stock.dat.A1B2C3.~tmp", ".stock.dat.a1-b2c.~old",
                                                 ".stock.dat.notours", "stock.dat", "victim.txt"}));
  EXPECT_EQ(read("victim.txt"), "keep me");
}

// Counts the syncs and fails the one numbered `failAt` (from 1).
class FailingSyncOps : public FileOps {
 public:
  explicit FailingSyncOps(int failAt) : failAt_(failAt) {}
  platform::Error syncFile(platform::FileHandle fd) override {
    if (++count == failAt_) return platform::errorOf(platform::ErrorKind::Other);
    return FileOps::syncFile(fd);
  }
  int count = 0;

 private:
  int failAt_;
};

TEST_F(FileReplace, EveryFailedSyncIsReported) {
  // Two files: a sync for each, then one for the folder after the renames.
  FailingSyncOps counting(0);
  write("a.txt", "old a");
  {
    UsingFileOps use(counting);
    replaceFiles({{"a.txt", "a1"}, {"b.txt", "b1"}});
  }
  ASSERT_EQ(counting.count, 3);
  for (int failAt = 1; failAt <= 3; ++failAt) {
    SCOPED_TRACE(failAt);
    write("a.txt", "old a");
    ::unlink("b.txt");
    FailingSyncOps ops(failAt);
    // The file whose sync failed, or the folder after the renames.
    const char* named = failAt == 1 ? "a.txt" : failAt == 2 ? "b.txt" : ".";
    test::expectRunError(
        [&] {
          UsingFileOps use(ops);
          replaceFiles({{"a.txt", "a2"}, {"b.txt", "b2"}});
        },
        "Device I/O error", named,
        {.exitStatus = kExitIoError,
         .detailHas = failAt < 3 ? "nothing was changed" : "may not be on disk"});
    if (failAt < 3) {
      EXPECT_EQ(read("a.txt"), "old a");
      EXPECT_FALSE(exists("b.txt"));
    } else {
      EXPECT_EQ(read("a.txt"), "a2");
    }
    EXPECT_TRUE(noTemporaries());
  }
}

}  // namespace
}  // namespace qx
