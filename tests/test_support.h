#pragma once
// Shared test fixtures: a scratch game folder, a fixed clock, a scripted
// random source, a recording console, golden-file comparison and the check
// that a statement stops with the expected failure.

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <optional>
#include <source_location>
#include <string>
#include <vector>

#include "files/file_replace.h"
#include "game/run_error.h"
#include "run/run_seams.h"

namespace qx::test {

// A fresh folder under /tmp, entered while the object lives; on destruction
// the folder it was entered from is entered again and the scratch folder is
// removed. A row of a table that needs a game of its own holds one.
class ScratchGame {
 public:
  ScratchGame();
  ~ScratchGame();
  ScratchGame(const ScratchGame&) = delete;
  ScratchGame& operator=(const ScratchGame&) = delete;
  const std::string& dir() const { return dir_; }

 private:
  std::string dir_;
  std::string oldCwd_;
};

// A fresh folder that the test runs in; removed afterwards. The helpers work
// on the current folder, so inside a ScratchGame they see the row's own game.
class ScratchDir : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  void write(const std::string& name, const std::string& bytes);
  std::string read(const std::string& name);
  bool exists(const std::string& name);
  std::vector<std::string> listing();  // sorted names in the current folder
  std::string dir_;

 private:
  std::optional<ScratchGame> scratch_;
};

// What a failure must say beyond its text and file; what is left unset is
// not checked.
struct FailureDetails {
  std::optional<int> exitStatus = std::nullopt;
  std::optional<std::string> detail = std::nullopt;  // the whole detail
  std::string detailHas = {};                        // a part the detail must hold
};

// Runs `statement`, which must stop with a RunError of `failure` on `file`
// and the details given; no failure, another failure or another exception
// fails the test at the caller's line. The error is returned, when there is
// one, for checks of its own.
//   expectRunError([&] { parseStocks(bytes, "stock.dat"); },
//                  "Input past end of file", "stock.dat");
//   expectRunError([&] { replaceFile("pipe", "x"); }, "Path/File access error", "pipe",
//                  {.exitStatus = kExitCantCreate, .detailHas = "a FIFO"});
std::optional<RunError> expectRunError(
    const std::function<void()>& statement, const std::string& failure, const std::string& file,
    const FailureDetails& details = {},
    std::source_location where = std::source_location::current());

class FixedClock : public Clock {
 public:
  FixedClock(std::string dateIs, std::string timeIs, long secondsAre = 0)
      : date(std::move(dateIs)), time(std::move(timeIs)), seconds(secondsAre) {}
  std::string dateText() override { return date; }
  std::string timeText() override { return time; }
  long secondsSinceMidnight() override { return seconds; }
  std::string date, time;
  long seconds;
};

// Hands out the scripted draws in order; running out fails the test.
class ScriptedRandom : public RandomSource {
 public:
  explicit ScriptedRandom(std::vector<double> draws) : draws_(draws.begin(), draws.end()) {}
  void seed(std::uint64_t value) override { seeds.push_back(value); }
  double next() override;
  std::size_t left() const { return draws_.size(); }
  std::vector<std::uint64_t> seeds;

 private:
  std::deque<double> draws_;
};

class RecordingProgress : public ProgressOutput {
 public:
  void clear() override { lines.push_back("<clear>"); }
  void writeLine(std::string_view text) override { lines.emplace_back(text); }
  std::vector<std::string> lines;
};

// Compares bytes with tests/golden/<name>; a mismatch reports the first
// differing offset and saves the actual bytes as <name>.actual here.
void expectGolden(const std::string& name, const std::string& actual);

// A draw r that gives floor(r * n) == k for the formulas of the programs.
inline double drawFor(int k, int n) {
  return (k + 0.5) / n;
}

std::string crlf(const std::vector<std::string>& lines);  // joins with CR LF after each

// The lines of CR LF text; whatever follows the last CR LF is `rest`.
std::vector<std::string> splitCrlf(const std::string& bytes, std::string* rest = nullptr);

// CR LF text with field `field` of line `line` (both from 1) set to `value`.
std::string withField(const std::string& bytes, int line, int field, const std::string& value);

std::string sampleFile(const std::string& name);

// What a kill or a power cut does to a run: it stops where it is, and no
// failure is handled. Thrown by StopBeforeRename.
struct Stopped {};

// Stops the run just before its rename numbered `stopAt` (from 1; a commit's
// own record is renamed first).
struct StopBeforeRename : FileOps {
  explicit StopBeforeRename(int at) : stopAt(at) {}
  int stopAt, count = 0;
  platform::Error renameOver(const std::string& from, const std::string& to) override {
    if (++count == stopAt) throw Stopped{};
    return FileOps::renameOver(from, to);
  }
};

// The text this machine's lock file of the process `pid` holds, as a run
// writes it; `boot` and `started` put in place of the true ones where given.
std::string lockOf(long pid, std::optional<std::string> boot = std::nullopt,
                   std::optional<std::string> started = std::nullopt);

// Why the user `uid` (of group `gid`) cannot reach `path`, a full path: the
// first folder on the way it may not search, with its owner and mode; empty
// when it can. Tests that run a program as another user check their scratch
// folder with it first, so a TMPDIR such a user cannot reach is named as the
// cause instead of showing as a wrong message.
std::string unreachableBy(unsigned uid, unsigned gid, const std::string& path);

}  // namespace qx::test
