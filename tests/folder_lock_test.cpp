// The lock file: every situation a run may find it in, judged by what it
// proves of its run, and takeovers that meet another run's.

#include "files/folder_lock.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "files/file_ops.h"
#include "game/run_error.h"
#include "tests/scripted_file_ops.h"
#include "tests/test_support.h"

namespace qx {
namespace {

using test::lockOf;

class LockFile : public test::ScratchDir {
 protected:
  const std::string host = platform::hostName();
  // The test's parent (the test runner) stands in for another live run.
  const long other = static_cast<long>(::getppid());

  void setTime(const std::string& name, long long secondsSinceEpoch) {
    const struct timespec times[2] = {{static_cast<time_t>(secondsSinceEpoch), 0},
                                      {static_cast<time_t>(secondsSinceEpoch), 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, name.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
  }
};

TEST_F(LockFile, IsTakenOverOnlyWhenItsRunIsProvenGone) {
  const auto otherStart = platform::processStart(other);
  ASSERT_TRUE(otherStart) << "this system does not tell when a process started";
  const long long otherStarted = otherStart->nanos / 1000000000LL;
  struct Case {
    const char* what;
    std::function<void()> make;
    const char* holder;  // what the refusal says of it; empty: taken over
  };
  const std::string dead = "2147483646";
  const std::string mid = platform::thisMachine().machine;
  const Case cases[] = {
      {"a live run of this machine", [&] { write(kLockFile, lockOf(other)); },
       "is held by process PARENT of this machine, which still runs"},
      {"a live run, in the first form (machine and process alone)",
       [&] { write(kLockFile, host + " " + std::to_string(other) + "\n"); },
       "is held by process PARENT of this machine, which still runs"},
      {"a run of another machine", [&] { write(kLockFile, "elsewhere 1\n"); },
       "is held by process 1 of the machine elsewhere"},
      {"a run of another machine of the same name",
       [&] {
         std::string text = lockOf(other);
         if (!mid.empty()) text.replace(text.find(mid), mid.size(), "0123456789abcdef");
         write(kLockFile, text);
       },
       mid.empty() ? "" : "of the machine HOST"},
      {"not a lock file", [&] { write(kLockFile, "hello\n"); }, "names no machine and process"},
      {"an empty one (a run stopped as it made it)", [&] { write(kLockFile, ""); },
       "names no machine and process"},
      {"a folder in its place", [&] { std::filesystem::create_directory(kLockFile); },
       "cannot be read (Is a directory), so its run is not known to have ended"},
      {"a process that is gone", [&] { write(kLockFile, lockOf(2147483646)); }, ""},
      {"a process that is gone, first form", [&] { write(kLockFile, host + " " + dead + "\n"); },
       ""},
      {"another boot of this machine, its number alive now",
       [&] { write(kLockFile, lockOf(other, "another-boot")); }, ""},
      {"its number now a process started after it",
       [&] { write(kLockFile, lockOf(other, std::nullopt, "1")); }, ""},
      {"first form, its number now a process started after it",
       [&] {
         write(kLockFile, host + " " + std::to_string(other) + "\n");
         setTime(kLockFile, otherStarted - 3600);
       },
       ""},
      {"this process's own number, from before", [&] { write(kLockFile, lockOf(::getpid(), "x")); },
       ""},
      {"this process's own number, this boot, another start",
       [&] { write(kLockFile, lockOf(::getpid(), std::nullopt, "1")); }, ""},
  };
  for (const FolderLock::Kind kind : {FolderLock::Kind::System, FolderLock::Kind::File}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) +
                   (kind == FolderLock::Kind::File ? ", no system lock" : ", system lock"));
      std::filesystem::remove_all(kLockFile);
      c.make();
      const bool isFolder = std::filesystem::is_directory(kLockFile);
      const std::string before = isFolder ? "" : read(kLockFile);
      std::string holder = c.holder;
      if (const auto at = holder.find("PARENT"); at != std::string::npos) {
        holder.replace(at, 6, std::to_string(other));
      }
      if (const auto at = holder.find("HOST"); at != std::string::npos) {
        holder.replace(at, 4, host);
      }
      if (!holder.empty()) {
        test::expectRunError([kind] { FolderLock second(".", 100, kind); }, "Game folder in use",
                             (std::filesystem::canonical(dir_) / kLockFile).string(),
                             {.exitStatus = kExitTempFail, .detailHas = holder});
        test::expectRunError([kind] { FolderLock second(".", 100, kind); }, "Game folder in use",
                             (std::filesystem::canonical(dir_) / kLockFile).string(),
                             {.detailHas = "remove midnight.lock; nothing was changed"});
        if (!isFolder) {
          EXPECT_EQ(read(kLockFile), before) << "a lock that stands is kept";
        }
      } else {
        {
          FolderLock taken(".", 100, kind);
          EXPECT_EQ(read(kLockFile), lockOf(::getpid()));
        }
        EXPECT_EQ(listing(), std::vector<std::string>{}) << "removed when the run ends";
      }
    }
  }
}

// Another run that acts between this run's steps: at the `nth` call that
// `when` picks, `act` runs first.
class Interloper : public FileOps {
 public:
  std::function<bool(const std::string& call, const std::string& path)> when;
  std::function<void()> act;
  platform::ReadResult readWholeFile(const std::string& path, std::size_t most,
                                     platform::Links links) override {
    meet("read", path);
    return FileOps::readWholeFile(path, most, links);
  }
  platform::Error linkFile(const std::string& existing, const std::string& name) override {
    meet("link", name);
    return FileOps::linkFile(existing, name);
  }

 private:
  void meet(const std::string& call, const std::string& path) {
    if (act && when(call, platform::splitPath(path).name)) std::exchange(act, nullptr)();
  }
};

TEST_F(LockFile, ATakeoverNeverRacesAnother) {
  const std::string stale = host + " 2147483646\n";
  const std::string elsewhere = "elsewhere 9\n";
  struct Case {
    const char* what;
    const char* call;  // where the other run comes between
    int nth;
    std::function<void(const std::string& name)> other;
    const char* holder;  // what the refusal names; empty: taken
    std::string lockAfter;
  };
  int seen = 0;
  const Case cases[] = {
      // It read the stale lock too and took it over first: this run, looking
      // again before it replaces the lock, finds the other's and leaves it.
      {"another run took it over first", "read", 2,
       [&](const std::string&) {
         write(".x", elsewhere);
         std::filesystem::rename(".x", kLockFile);
       },
       "midnight.lock is held by process 9 of the machine elsewhere", elsewhere},
      // Both mean to take over the same lock: only one can make the file
      // that claims it.
      {"another run is taking it over", "link", 1,
       [&](const std::string& claim) { write(claim, elsewhere); },
       ".~take is held by process 9 of the machine elsewhere", stale},
      // A run stopped while it took the lock over left its claim: taken over too.
      {"a takeover left by a stopped run", "link", 1,
       [&](const std::string& claim) { write(claim, stale); }, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(kLockFile);
    write(kLockFile, stale);
    Interloper ops;
    std::string at;
    seen = 0;
    ops.when = [&](const std::string& call, const std::string& name) {
      if (call != c.call) return false;
      if (call == "link" && name.find(".~take") == std::string::npos) return false;
      if (call == "read" && name != kLockFile) return false;
      at = name;
      return ++seen == c.nth;
    };
    ops.act = [&] { c.other(at); };
    UsingFileOps use(ops);
    if (*c.holder) {
      test::expectRunError([] { FolderLock second(".", 100, FolderLock::Kind::File); },
                           "Game folder in use",
                           (std::filesystem::canonical(dir_) / kLockFile).string(),
                           {.exitStatus = kExitTempFail, .detailHas = c.holder});
      EXPECT_EQ(read(kLockFile), c.lockAfter);
    } else {
      {
        FolderLock taken(".", 100, FolderLock::Kind::File);
        EXPECT_EQ(read(kLockFile), lockOf(::getpid()));
      }
      EXPECT_EQ(listing(), std::vector<std::string>{}) << "nothing is left of either";
    }
    for (const auto& name : listing()) std::filesystem::remove_all(name);
  }
}

// A left-over lock this user may not replace (another user's, in a folder
// with the sticky bit) stands: the run never goes on unlocked.
TEST_F(LockFile, ALeftOverLockThatCannotBeReplacedStands) {
  const std::string stale = host + " 2147483646\n";
  write(kLockFile, stale);
  test::ScriptedFileOps ops;
  ops.fail(test::ScriptedFileOps::Call::Rename, 0, platform::ErrorKind::AccessDenied);
  UsingFileOps use(ops);
  test::expectRunError([] { FolderLock second(".", 100, FolderLock::Kind::File); },
                       "Game folder in use",
                       (std::filesystem::canonical(dir_) / kLockFile).string(),
                       {.exitStatus = kExitTempFail,
                        .detailHas = "midnight.lock is left by a run that is gone, but this user "
                                     "may not replace it"});
  EXPECT_EQ(read(kLockFile), stale);
}

// A run removes only its own lock file: one another run put in its place
// (having judged this run gone, wrongly or not) is left to that run.
TEST_F(LockFile, ARunRemovesOnlyItsOwnLockFile) {
  {
    FolderLock held(".", 100, FolderLock::Kind::File);
    ASSERT_EQ(read(kLockFile), lockOf(::getpid()));
  }
  EXPECT_FALSE(exists(kLockFile));
  const std::string others = lockOf(other);
  {
    FolderLock held(".", 100, FolderLock::Kind::File);
    write(kLockFile, others);
  }
  EXPECT_EQ(read(kLockFile), others);
  // What stopped runs left of their own is cleared; a name that only begins
  // like theirs is not.
  std::filesystem::remove(kLockFile);
  write(".midnight.lock.a1b2c3.~tmp", "left by a stopped run");
  write(".midnight.lock.0123456789abcdef.~take", "left by a stopped run");
  write(".midnight.lock.notes", "the sysop's");
  { FolderLock held(".", 100, FolderLock::Kind::File); }
  EXPECT_EQ(listing(), std::vector<std::string>{".midnight.lock.notes"});
}

// What a lock file's "started" line is proven against: a process's start,
// on the clock of file times, and a stamp that tells a process from one that
// took its number later.
TEST(ProcessStart, IsWhenTheProcessStartedAndTellsOneFromALaterOne) {
  const auto now = [] {
    timespec t{};
    ::clock_gettime(CLOCK_REALTIME, &t);
    return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
  };
  const auto self = platform::processStart(::getpid());
  ASSERT_TRUE(self);
  platform::sleepMillis(60);  // several clock ticks later
  const long long before = now();
  const pid_t child = ::fork();
  if (child == 0) {
    ::pause();
    ::_exit(0);
  }
  const auto started = platform::processStart(child);
  const long long after = now();
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  ASSERT_TRUE(started);
  constexpr long long kSecond = 1000000000LL;
  EXPECT_GE(started->nanos, before - 2 * kSecond);
  EXPECT_LE(started->nanos, after + 2 * kSecond);
  EXPECT_LE(self->nanos, started->nanos);
  EXPECT_NE(self->stamp, started->stamp);
  EXPECT_FALSE(platform::processStart(child)) << "a process that is gone has no start";
}

// Whose run holds the lock, as a run of a user that is not root judges it:
// that user's own live run and another user's stand (the system refuses to
// signal another user's process, which is no sign that it is gone); a run
// that is gone, or of another boot, is taken over. Run as nobody when the
// suite is root, so that another user's process is one this run may not signal.
TEST_F(LockFile, ALiveRunOfAnyUserStandsAndOnlyAGoneOneIsTakenOver) {
  const bool root = ::geteuid() == 0;
  if (root) {
    ::chmod(".", 0777);
    ASSERT_EQ(test::unreachableBy(65534, 65534, dir_), "");
  }
  const std::string canonical = (std::filesystem::canonical(dir_) / kLockFile).string();
  const pid_t taker = ::fork();
  if (taker == 0) {
    const gid_t groups[] = {65534};
    if (root && !(::setgroups(1, groups) == 0 && ::setgid(65534) == 0 && ::setuid(65534) == 0)) {
      ::_exit(1);
    }
    // A live process of the taker's own user, and one of another (root's init,
    // or the system's first process for a user that is not root).
    const pid_t own = ::fork();
    if (own == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      ::pause();
      ::_exit(0);
    }
    const struct {
      const char* what;
      std::string text;
      long holder;  // 0: taken over
    } rows[] = {
        {"a live run of this user", lockOf(own), own},
        {"a live run of another user", lockOf(1), 1},
        {"a live run of another user, first form", platform::hostName() + " 1\n", 1},
        {"a run that is gone", lockOf(2147483646), 0},
        {"a run of another boot, its number alive now", lockOf(1, "another-boot"), 0},
    };
    // Whatever a row throws, the child ends here and never goes on as the
    // test program.
    try {
      for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        ::unlink(kLockFile);
        {
          std::FILE* f = std::fopen(kLockFile, "w");
          std::fputs(row.text.c_str(), f);
          std::fclose(f);
        }
        if (row.holder != 0) {
          test::expectRunError([] { FolderLock second(".", 100, FolderLock::Kind::File); },
                               "Game folder in use", canonical,
                               {.exitStatus = kExitTempFail,
                                .detailHas = "is held by process " + std::to_string(row.holder) +
                                             " of this machine, which still runs"});
        } else {
          FolderLock taken(".", 100, FolderLock::Kind::File);
          EXPECT_EQ(std::filesystem::file_size(kLockFile), lockOf(::getpid()).size());
        }
      }
    } catch (const std::exception& e) {
      ADD_FAILURE() << e.what();
    }
    ::kill(own, SIGKILL);
    ::waitpid(own, nullptr, 0);
    ::_exit(::testing::Test::HasFailure() ? 2 : 0);
  }
  int status = -1;
  ASSERT_EQ(::waitpid(taker, &status, 0), taker);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: could not become nobody; 2: a row's lock was misjudged";
}

}  // namespace
}  // namespace qx
