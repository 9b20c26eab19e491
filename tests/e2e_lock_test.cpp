// One lock whichever way each run takes it: the programs run two at once
// with their flock working or made to fail (as on a share mounted without
// locks), and meet lock files left in every state.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "files/folder_lock.h"
#include "platform/platform.h"
#include "tests/program_fixture.h"

namespace qx::test {
namespace {

constexpr const char* kNight = "2026-12-22 00:05:00";
using Files = std::map<std::string, std::string>;

// A copy of the sample game in a folder of its own.
struct GameCopy {
  GameCopy() {
    char pattern[] = "/tmp/qxlock-XXXXXX";
    dir = ::mkdtemp(pattern);
    copyFolder(QX_SAMPLE_DIR, dir);
  }
  ~GameCopy() { std::filesystem::remove_all(dir); }
  Files files() const {
    const auto s = snapshot(dir);
    return {s.begin(), s.end()};
  }
  std::string dir;
};

void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

class Lock : public Programs {
 protected:
  void SetUp() override {
    Programs::SetUp();
    if (IsSkipped()) return;
    if (!QX_PROGRAMS_BUILT_HERE) {
      GTEST_SKIP() << "the programs run under an emulator, out of the preload library's reach";
    }
  }

  // Run in `dir`, with flock failing with `error` (none for "").
  static ProcessResult run(const std::string& program, const std::string& dir,
                           const std::string& when, const std::string& error) {
    ProcessOptions o;
    o.cwd = dir;
    o.fakeTime = when;
    if (!error.empty()) {
      std::string preload;
      for (const auto& e : fakeTimeEnvironment(when)) {
        if (e.rfind("LD_PRELOAD=", 0) == 0) preload = e;
      }
      o.env = {preload + ":" + QX_FLOCK_FAILS_LIBRARY, "QX_FLOCK_FAILS=" + error};
    }
    return runProcess(program, {}, o);
  }

  // What one uninterrupted MIDNIGHT, then TALLYGEN at `tallyTime`, write.
  static Files uninterrupted(const std::string& tallyTime = {}) {
    GameCopy copy;
    EXPECT_EQ(run(midnightPath(), copy.dir, kNight, "").exitStatus, 0);
    if (!tallyTime.empty()) {
      EXPECT_EQ(run(tallygenPath(), copy.dir, tallyTime, "").exitStatus, 0);
    }
    return copy.files();
  }

  // Two runs at once.
  static std::pair<ProcessResult, ProcessResult> together(
      const std::function<ProcessResult()>& first, const std::function<ProcessResult()>& second) {
    ProcessResult a, b;
    std::thread one([&] { a = first(); });
    std::thread two([&] { b = second(); });
    one.join();
    two.join();
    return {a, b};
  }
};

TEST_F(Lock, TwoRunsTakeTurnsWhicheverLockEachTakes) {
  const Files fresh = uninterrupted("2026-12-22 00:10:00");
  const Files other = uninterrupted("2026-12-22 00:10:07");
  struct Case {
    const char* what;
    const char* first;  // the error each run's flock fails with; "" where it works
    const char* second;
  };
  const Case cases[] = {
      {"both take the system's lock", "", ""},
      {"the second's flock fails (a share mounted two ways)", "", "EBADF"},
      {"the first's flock fails", "ENOLCK", ""},
      {"both fail", "ENOLCK", "EOPNOTSUPP"},
  };
  for (const auto& c : cases) {
    for (int i = 0; i < 6; ++i) {
      SCOPED_TRACE(std::string(c.what) + ", round " + std::to_string(i));
      GameCopy game;
      const auto [m1, m2] =
          together([&] { return run(midnightPath(), game.dir, kNight, c.first); },
                   [&] { return run(midnightPath(), game.dir, kNight, c.second); });
      EXPECT_EQ(m1.exitStatus, 0) << m1.err;
      EXPECT_EQ(m2.exitStatus, 0) << m2.err;
      EXPECT_EQ(m1.err + m2.err, "");
      const auto [t1, t2] =
          together([&] { return run(tallygenPath(), game.dir, "2026-12-22 00:10:00", c.first); },
                   [&] { return run(tallygenPath(), game.dir, "2026-12-22 00:10:07", c.second); });
      EXPECT_EQ(t1.exitStatus, 0) << t1.err;
      EXPECT_EQ(t2.exitStatus, 0) << t2.err;
      // Every file as one run after the other leaves it; no lock file is left.
      const Files now = game.files();
      const bool firstLast =
          now.count("BULLETIN.TXT") && now.at("BULLETIN.TXT") == fresh.at("BULLETIN.TXT");
      EXPECT_TRUE(now == (firstLast ? fresh : other)) << "files of two runs are mixed";
    }
  }
}

// Two runs whose flock fails meet the lock file of a run that is gone: one
// takes it over, the other waits for it, and the night is applied once.
TEST_F(Lock, ALeftOverLockIsTakenOverByOneRunAtATime) {
  const Files fresh = uninterrupted();
  const std::string host = platform::hostName();
  const std::string leftOver[] = {host + " 2147483646\n", lockOf(2147483646),
                                  lockOf(static_cast<long>(::getpid()), "another-boot")};
  for (const auto& lock : leftOver) {
    for (int i = 0; i < 8; ++i) {
      SCOPED_TRACE(lock + "round " + std::to_string(i));
      GameCopy game;
      writeFile(game.dir + "/" + kLockFile, lock);
      const auto [a, b] = together([&] { return run(midnightPath(), game.dir, kNight, "ENOLCK"); },
                                   [&] { return run(midnightPath(), game.dir, kNight, "EBADF"); });
      EXPECT_EQ(a.exitStatus, 0) << a.err;
      EXPECT_EQ(b.exitStatus, 0) << b.err;
      EXPECT_EQ(a.err + b.err, "") << "a run that says something is wrong, where nothing is";
      EXPECT_TRUE(game.files() == fresh) << "not the night applied once";
    }
  }
}

// Each lock file a run may meet, with the system's lock working and failing:
// one that stands stops the run with status 75, naming it, its holder and
// what the sysop may do, and every file as it was; one proven left over is
// taken over and the night is applied.
TEST_F(Lock, EachLockFileStandsOrIsTakenOverAsItsRunProves) {
  const Files fresh = uninterrupted();
  const std::string host = platform::hostName();
  const long self = static_cast<long>(::getpid());
  const auto started = platform::processStart(self);
  ASSERT_TRUE(started) << "this system does not tell when a process started";
  const std::string live = "midnight.lock is held by process " + std::to_string(self) +
                           " of this machine, which still runs";
  const std::string removeIt = "remove midnight.lock; nothing was changed)\n";
  struct Case {
    const char* what;
    std::function<void(const std::string& lockFile)> make;
    std::string refusal;  // the end of the message; empty: taken over
  };
  std::vector<std::unique_ptr<FolderLock>> held;
  const Case cases[] = {
      {"a live run (this test holds the lock)",
       [&](const std::string& lockFile) {
         held.push_back(std::make_unique<FolderLock>(platform::splitPath(lockFile).folder, 0,
                                                     FolderLock::Kind::File));
       },
       live + ", for 5 seconds now: once no MIDNIGHT or TALLYGEN runs as process " +
           std::to_string(self) + ", " + removeIt},
      {"a live run, first form",
       [&](const std::string& lockFile) {
         writeFile(lockFile, host + " " + std::to_string(self) + "\n");
       },
       live + ", for 5 seconds now: once no MIDNIGHT or TALLYGEN runs as process " +
           std::to_string(self) + ", " + removeIt},
      {"a run of another machine", [&](const std::string& f) { writeFile(f, "elsewhere 1\n"); },
       "midnight.lock is held by process 1 of the machine elsewhere, for 5 seconds now: once no "
       "MIDNIGHT or TALLYGEN runs there, " +
           removeIt},
      {"a folder in its place (unreadable)",
       [&](const std::string& f) { std::filesystem::create_directory(f); },
       "midnight.lock cannot be read (Is a directory), so its run is not known to have ended, for "
       "5 seconds now: once no MIDNIGHT or TALLYGEN runs on this folder, " +
           removeIt},
      {"not a lock file", [&](const std::string& f) { writeFile(f, "hello\n"); },
       "midnight.lock names no machine and process (empty, or not made by MIDNIGHT or TALLYGEN), "
       "for 5 seconds now: once no MIDNIGHT or TALLYGEN runs on this folder, " +
           removeIt},
      {"a process that is gone", [&](const std::string& f) { writeFile(f, lockOf(2147483646)); },
       ""},
      {"another boot, its number alive now",
       [&](const std::string& f) { writeFile(f, lockOf(self, "another-boot")); }, ""},
      {"its number now a process started after it",
       [&](const std::string& f) { writeFile(f, lockOf(self, std::nullopt, "1")); }, ""},
      {"first form, its number now a process started after it",
       [&](const std::string& f) {
         writeFile(f, host + " " + std::to_string(self) + "\n");
         const time_t before = static_cast<time_t>(started->nanos / 1000000000LL - 3600);
         const struct timespec times[2] = {{before, 0}, {before, 0}};
         ASSERT_EQ(::utimensat(AT_FDCWD, f.c_str(), times, 0), 0);
       },
       ""},
  };
  struct Row {
    const Case* c;
    const char* flock;
    std::unique_ptr<GameCopy> game;
    Files before;
    ProcessResult result;
  };
  std::vector<Row> rows;
  for (const auto& c : cases) {
    for (const char* flock : {"", "ENOLCK"}) {
      Row row{&c, flock, std::make_unique<GameCopy>(), {}, {}};
      c.make(row.game->dir + "/" + kLockFile);
      row.before = row.game->files();
      rows.push_back(std::move(row));
    }
  }
  // All at once: a lock that stands is waited for 5 seconds.
  std::vector<std::thread> runs;
  for (auto& row : rows) {
    runs.emplace_back(
        [&row] { row.result = run(midnightPath(), row.game->dir, kNight, row.flock); });
  }
  for (auto& t : runs) t.join();
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.c->what) + (*row.flock ? ", flock failing" : ", flock working"));
    const ProcessResult& r = row.result;
    if (row.c->refusal.empty()) {
      EXPECT_EQ(r.exitStatus, 0) << r.err;
      EXPECT_EQ(r.err, "");
      EXPECT_TRUE(row.game->files() == fresh) << "the night is not applied whole";
    } else {
      EXPECT_EQ(r.exitStatus, 75);
      EXPECT_EQ(r.err,
                "MIDNIGHT: " + (std::filesystem::canonical(row.game->dir) / kLockFile).string() +
                    ": Game folder in use (" + row.c->refusal);
      EXPECT_TRUE(row.game->files() == row.before) << "a file changed, the lock file among them";
    }
  }
}

}  // namespace
}  // namespace qx::test
