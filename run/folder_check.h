#pragma once
// What the check of either program shares: its report, one line a problem or
// a finding, and what every run looks at in the game folder before it reads
// a game file. A check writes nothing and takes nothing: no lock file, no
// lock, no recovery, no temporary file. It asks the same functions the run
// asks, and keeps each failure they throw as a problem where the run stops.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "game/run_error.h"
#include "platform/platform.h"
#include "run/run_seams.h"

namespace qx {

struct KeptNight;

struct CheckEnv {
  Clock& clock;
  RandomSource& random;
  ProgressOutput& out;  // the report, on standard output
};

class CheckReport {
 public:
  CheckReport(std::string program, ProgressOutput& out);

  // A failure a run would stop with, worded as the run prints it
  // («MIDNIGHT: stock.dat: Input past end of file (...)»), then each later
  // place of the same failure in that file, a line each. A line already
  // listed, and a second "Ambiguous file name", are not listed again.
  void problem(const RunError& failure);
  // What the check found that stops no run: «topic: text».
  void finding(const std::string& topic, const std::string& text);
  // Runs `step`; a RunError it throws is a problem. Whether it ran through.
  bool attempt(const std::function<void()>& step);
  bool clean() const { return problems_ == 0; }

  // The closing line; the status a run would end with: the first problem's,
  // 0 when there is none.
  int finish();

 private:
  void line(const std::string& text);

  std::string program_;
  ProgressOutput& out_;
  std::vector<std::string> listed_;
  int problems_ = 0;
  int status_ = kExitOk;
  bool ambiguous_ = false;
};

// Who the run would act as. A run started as root is decided as the run
// decides it, before the lock: `writesAs` is the game's user it becomes,
// `pagesAs` the user whose configuration names the pages.
struct ActingUser {
  std::optional<platform::Account> writesAs;
  std::optional<platform::Account> pagesAs;
};
ActingUser checkActingUser(CheckReport& report, const std::vector<std::string>& gameFiles,
                           const std::vector<std::string>& namingFiles,
                           const std::vector<std::string>& keptFolders = {});

// The lock file, looked at and not taken: one that stands is a run in
// progress, the problem "Game folder in use" (75) a run meets once it has
// waited for it. Returns whether a run holds the folder.
bool checkFolderLock(CheckReport& report);

// Names that match two files ignoring letter case ("Ambiguous file name").
void checkCaseTwins(CheckReport& report, const std::vector<std::string>& gameFiles);

// A record a stopped MIDNIGHT left, and what the next run does with it; a
// record of the run in progress is only named.
void checkInterruptedUpdate(CheckReport& report, bool runInProgress);

// The nights MIDNIGHT.BAK keeps, a line each, oldest first, with the word
// --restore takes for each; a set that is not whole is named as what the
// next night removes. What is in MIDNIGHT.BAK's place that a night would
// refuse is a problem when `runKeepsNights` (MIDNIGHT's check), else a finding.
// `readsWhole`, where given, reads a whole night as --restore reads it and
// throws what --restore would refuse it with.
void checkKeptNights(CheckReport& report, bool runKeepsNights,
                     const std::function<void(const KeptNight&)>& readsWhole = {});

// Whether the run may replace `path` (as `as`, when given): «writes: PATH
// (what): may be replaced», or the failure the run would meet.
void checkReplaceableBy(CheckReport& report, const std::string& path, const std::string& what,
                        const std::optional<platform::Account>& as);

}  // namespace qx
