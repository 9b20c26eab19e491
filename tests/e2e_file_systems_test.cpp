// Game folders on the file systems boards keep them on, each made by the
// test in an image file: ext4 with 128-byte inodes (one-second times, as
// ext2 and ext3 disks have), FAT and exFAT through FUSE (a USB stick).

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "files/file_read.h"
#include "files/kept_nights.h"
#include "tests/program_fixture.h"

namespace qx::test {
namespace {

constexpr const char* kNight = "2026-12-22 00:05:00";
constexpr const char* kMorning = "2026-12-22 00:10:00";

// A file system made in an image file and mounted for the object's life;
// `why` says what the machine lacks when it could not be.
class Disk {
 public:
  // `make` and `mount` are shell commands that find the image in $IMG and
  // the folder in $DIR.
  Disk(const std::string& make, const std::string& mount) {
    if (::geteuid() != 0) {
      why = "needs root to mount a file system";
      return;
    }
    char pattern[] = "/tmp/qxdisk-XXXXXX";
    base_ = ::mkdtemp(pattern);
    dir = base_ + "/mnt";
    std::filesystem::create_directory(dir);
    const std::string env = "IMG=" + base_ + "/disk.img DIR=" + dir + " ";
    if (std::system((env + "sh -c '" + make + "' >/dev/null 2>&1").c_str()) != 0) {
      why = "cannot make it: " + make;
    } else if (std::system((env + "sh -c '" + mount + "' >/dev/null 2>&1").c_str()) != 0) {
      why = "cannot mount it: " + mount;
    } else {
      mounted_ = true;
    }
  }
  ~Disk() {
    if (mounted_) {
      [[maybe_unused]] int ignored = std::system(("umount " + dir).c_str());
      ignored = std::system(
          ("[ -f " + base_ + "/loop ] && losetup -d $(cat " + base_ + "/loop)").c_str());
    }
    if (!base_.empty()) std::filesystem::remove_all(base_);
  }
  std::string dir, why;

 private:
  std::string base_;
  bool mounted_ = false;
};

std::map<std::string, std::string> filesOf(const std::string& folder) {
  auto s = snapshot(folder);
  return {s.begin(), s.end()};
}

bool leftovers(const std::string& folder) {
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    const std::string n = e.path().filename().string();
    if (n.find(".~tmp") != std::string::npos || n.find(".~old") != std::string::npos ||
        n == "midnight.commit") {
      return true;
    }
  }
  return false;
}

char stateOf(long pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string number, name;
  char state = '?';
  stat >> number >> name >> state;
  return state;
}

// Continues a stopped process: again until it runs, as a SIGCONT that comes
// while the tracer still hands it its SIGSTOP is overtaken by that stop.
void continueStopped(long pid) {
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  do {
    ::kill(static_cast<pid_t>(pid), SIGCONT);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  } while ((stateOf(pid) == 't' || stateOf(pid) == 'T') &&
           std::chrono::steady_clock::now() < giveUp);
}

// The one process strace started, once strace's log says it is stopped by
// the signal it injected (a stop at a traced call looks the same in /proc).
long stoppedChild(long tracer, const std::string& log) {
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < giveUp) {
    std::ifstream in(log);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::ifstream children("/proc/" + std::to_string(tracer) + "/task/" + std::to_string(tracer) +
                           "/children");
    long child = 0;
    if (text.find("--- stopped by SIGSTOP ---") != std::string::npos && children >> child) {
      return child;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return 0;
}

long long secondNow() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Rewrites the file in place, keeping its size: a save of the game's.
void saveInPlace(const std::string& path, bool change) {
  std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
  char first = 0;
  f.get(first);
  f.seekp(0);
  f.put(change ? (first == 'Z' ? 'Y' : 'Z') : first);
}

// The game saves a file, the same size, within the same second as MIDNIGHT
// read it, on a disk whose times count whole seconds: device, inode, size
// and times are all as MIDNIGHT found them, and only the bytes tell. MIDNIGHT
// is stopped (SIGSTOP) just after one of its renames, and continued once the
// game has saved or deleted the file.
TEST(FileSystems, ASaveWithinTheSecondOnOneSecondTimesIsKept) {
  if (!fakeTimeAvailable()) GTEST_SKIP() << "faketime is not installed";
  if (std::system("strace -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace is not installed";
  Disk disk("truncate -s 8M $IMG && mkfs.ext4 -q -F -I 128 $IMG", "mount -o loop $IMG $DIR");
  if (!disk.why.empty()) GTEST_SKIP() << "ext4 with 128-byte inodes: " << disk.why;
  struct Case {
    const char* what;
    int stopAtRename;  // 1: the record's, before the last look; 2: the day file's
    const char* file;
    bool deleted;
  };
  const Case cases[] = {
      {"qrvuser.dat saved before the renames", 1, "qrvuser.dat", false},
      {"dayfile.dat saved before the renames", 1, "dayfile.dat", false},
      {"qrvuser.dat saved while stopped between renames", 2, "qrvuser.dat", false},
      {"stock.dat deleted before the renames", 1, "stock.dat", true},
      {"qrvuser.dat deleted while stopped between renames", 2, "qrvuser.dat", true},
  };
  const std::string path = disk.dir + "/";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    bool withinTheSecond = false;
    for (int attempt = 0; attempt < 5 && !withinTheSecond; ++attempt) {
      copyFolder(QX_SAMPLE_DIR, disk.dir);
      const auto old = filesOf(disk.dir);
      // From the start of a second: the game's last save, then the run.
      while (std::chrono::system_clock::now().time_since_epoch() % std::chrono::seconds(1) >
             std::chrono::milliseconds(50)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      const long long second = secondNow();
      saveInPlace(path + c.file, false);
      std::string saved;
      ProcessOptions o;
      o.cwd = disk.dir;
      o.fakeTime = kNight;
      const std::string log = disk.dir + "/../strace.log";
      std::filesystem::remove(log);
      o.prefix = {
          "strace",
          "-f",
          "-qq",
          "-o",
          log,
          "-e",
          "trace=rename,renameat,renameat2",
          "-e",
          "inject=rename,renameat,renameat2:signal=SIGSTOP:when=" + std::to_string(c.stopAtRename)};
      o.whileRunning = [&](long tracer) {
        const long child = stoppedChild(tracer, log);
        ASSERT_NE(child, 0) << "MIDNIGHT never stopped";
        if (c.deleted) {
          std::filesystem::remove(path + c.file);
        } else {
          saveInPlace(path + c.file, true);
          saved = filesOf(disk.dir).at(c.file);
        }
        withinTheSecond = secondNow() == second;
        continueStopped(child);
      };
      const ProcessResult m = runProcess(midnightPath(), {}, o);
      EXPECT_EQ(m.exitStatus, 75) << m.err;
      EXPECT_EQ(m.err, std::string("MIDNIGHT: ") + c.file +
                           ": File changed while MIDNIGHT ran (the game saved it; nothing was "
                           "changed; run MIDNIGHT again when no one is playing)\n");
      auto expected = old;
      if (c.deleted) {
        expected.erase(c.file);
      } else {
        expected[c.file] = saved;
      }
      EXPECT_TRUE(filesOf(disk.dir) == expected) << "a file other than the save changed";
      EXPECT_FALSE(leftovers(disk.dir));
      for (const auto& e : std::filesystem::directory_iterator(disk.dir)) {
        std::filesystem::remove_all(e.path());
      }
    }
    EXPECT_TRUE(withinTheSecond) << "no attempt saved within the second it read";
  }
}

// MIDNIGHT, then TALLYGEN, in `folder`; both must succeed and say nothing.
void night(const std::string& folder) {
  ProcessOptions o;
  o.cwd = folder;
  o.fakeTime = kNight;
  const ProcessResult m = runProcess(midnightPath(), {}, o);
  EXPECT_EQ(m.exitStatus, 0) << m.err;
  EXPECT_EQ(m.err, "");
  o.fakeTime = kMorning;
  const ProcessResult t = runProcess(tallygenPath(), {}, o);
  EXPECT_EQ(t.exitStatus, 0) << t.err;
  EXPECT_EQ(t.err, "");
}

// A game folder on a USB stick: FAT and exFAT keep no owners, and through
// FUSE no modes and no hard links. Both programs carry on without them, as
// cp does, and a night there writes what it writes on any disk. The stick is
// mounted as a board mounts it for root's runs, open to root alone (a stick
// every user may write is no folder a root run works in).
TEST(FileSystems, ANightOnAStickWithoutOwnersOrModes) {
  if (!fakeTimeAvailable()) GTEST_SKIP() << "faketime is not installed";
  struct Case {
    const char *what, *make, *mount;
  };
  const Case cases[] = {
      {"FAT through fusefat", "truncate -s 16M $IMG && mkfs.vfat $IMG", "fusefat -o rw+ $IMG $DIR"},
      {"exFAT through exfat-fuse", "truncate -s 16M $IMG && mkfs.exfat $IMG",
       "losetup -f --show $IMG > $(dirname $IMG)/loop && mount.exfat-fuse -o umask=022 $(cat "
       "$(dirname $IMG)/loop) $DIR"},
  };
  const std::map<std::string, std::string> ordinary = [] {
    char pattern[] = "/tmp/qxnight-XXXXXX";
    const std::string dir = ::mkdtemp(pattern);
    copyFolder(QX_SAMPLE_DIR, dir);
    night(dir);
    auto files = filesOf(dir);
    std::filesystem::remove_all(dir);
    return files;
  }();
  std::string skipped;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Disk disk(c.make, c.mount);
    if (!disk.why.empty()) {
      skipped += std::string(skipped.empty() ? "" : "; ") + c.what + ": " + disk.why;
      continue;
    }
    // As a sysop copies it there: the bytes only (the stick keeps no modes).
    ASSERT_EQ(std::system(("cp " QX_SAMPLE_DIR "/* " + disk.dir).c_str()), 0);
    night(disk.dir);
    EXPECT_TRUE(filesOf(disk.dir) == ordinary) << "not the night of an ordinary disk";
    EXPECT_FALSE(leftovers(disk.dir));
    // The night kept there, copies where there are no hard links, is whole,
    // and putting it back gives the files before the night.
    const std::vector<KeptNight> kept = listKeptNights(disk.dir);
    ASSERT_EQ(kept.size(), 1u);
    ASSERT_TRUE(kept[0].whole);
    for (std::size_t f = 0; f < kept[0].files.size(); ++f) {
      EXPECT_EQ(readFileExactly(kept[0].files[f]), sampleFile(kKeptNightFiles[f]));
    }
    ProcessOptions o;
    o.cwd = disk.dir;
    o.fakeTime = kMorning;
    const ProcessResult r = runProcess(midnightPath(), {"--restore", kept[0].name}, o);
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    for (const char* f : kKeptNightFiles) {
      EXPECT_EQ(readFileExactly(disk.dir + "/" + f), sampleFile(f)) << f;
    }
  }
  if (!skipped.empty()) GTEST_SKIP() << skipped;
}

// Without hard links a kept night is copied. A night killed at each write of
// its copies, and at each copy's rename, on a FAT stick leaves no kept night
// but one whole and byte-equal to the files before it, and the next night
// lands and keeps its night whole.
TEST(FileSystems, ANightKilledWhileItsCopiesAreWrittenKeepsNoCutNight) {
  if (!fakeTimeAvailable()) GTEST_SKIP() << "faketime is not installed";
  if (std::system("strace -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace is not installed";
  Disk disk("truncate -s 16M $IMG && mkfs.vfat $IMG", "fusefat -o rw+ $IMG $DIR");
  if (!disk.why.empty()) GTEST_SKIP() << "FAT through fusefat: " << disk.why;
  const auto keptAsBefore = [&] {
    for (const auto& n : listKeptNights(disk.dir)) {
      if (!n.whole) continue;
      for (std::size_t f = 0; f < n.files.size(); ++f) {
        EXPECT_EQ(readFileExactly(n.files[f]), sampleFile(kKeptNightFiles[f]))
            << n.name << " " << kKeptNightFiles[f];
      }
    }
  };
  // Each copy's writes (strace -P follows a path to its open files), then
  // the renames, the copies' three coming first.
  std::vector<std::string> copies;
  for (const char* f : kKeptNightFiles) {
    copies.insert(copies.end(), {"-P", disk.dir + "/MIDNIGHT.BAK/.20261222." + f + ".~tmp"});
  }
  std::vector<std::vector<std::string>> kills;
  for (int n = 1; n <= 6; ++n) {
    std::vector<std::string> k = copies;
    k.insert(k.end(), {"-e", "trace=write,pwrite64", "-e",
                       "inject=write,pwrite64:signal=SIGKILL:when=" + std::to_string(n)});
    kills.push_back(k);
  }
  for (int n = 1; n <= 3; ++n) {
    kills.push_back({"-e", "trace=rename,renameat,renameat2", "-e",
                     "inject=rename,renameat,renameat2:signal=SIGKILL:when=" + std::to_string(n)});
  }
  int killed = 0;
  for (const auto& kill : kills) {
    SCOPED_TRACE(kill.back());
    for (const auto& e : std::filesystem::directory_iterator(disk.dir)) {
      std::filesystem::remove_all(e.path());
    }
    ASSERT_EQ(std::system(("cp " QX_SAMPLE_DIR "/* " + disk.dir).c_str()), 0);
    ProcessOptions o;
    o.cwd = disk.dir;
    o.fakeTime = kNight;
    o.prefix = {"strace", "-f", "-qq", "-o", "/dev/null"};
    o.prefix.insert(o.prefix.end(), kill.begin(), kill.end());
    if (runProcess(midnightPath(), {}, o).exitStatus == 0) continue;
    ++killed;
    keptAsBefore();
    o.prefix.clear();
    const ProcessResult next = runProcess(midnightPath(), {}, o);
    EXPECT_EQ(next.exitStatus, 0) << next.err;
    keptAsBefore();
    const auto nights = listKeptNights(disk.dir);
    EXPECT_TRUE(std::any_of(nights.begin(), nights.end(), [](const KeptNight& n) {
      return n.whole;
    })) << "the night that landed kept nothing";
  }
  // A write and a rename for each of the three copies, at the least.
  EXPECT_GE(killed, 6) << "too few calls on the copies to kill at";
}

}  // namespace
}  // namespace qx::test
