#include "run/folder_check.h"

#include <algorithm>

#include "files/commit_record.h"
#include "files/file_names.h"
#include "files/file_replace.h"
#include "files/folder_lock.h"
#include "files/kept_nights.h"
#include "files/recovery_plan.h"
#include "files/root_run.h"

namespace qx {

CheckReport::CheckReport(std::string program, ProgressOutput& out)
    : program_(std::move(program)), out_(out) {}

void CheckReport::line(const std::string& text) {
  out_.writeLine(text);
}

void CheckReport::problem(const RunError& failure) {
  if (failure.failure() == "Ambiguous file name") {
    if (ambiguous_) return;
    ambiguous_ = true;
  }
  std::vector<RunError> each{failure};
  for (const auto& detail : failure.laterDetails()) {
    each.emplace_back(failure.failure(), failure.file(), failure.exitStatus(), detail);
  }
  for (const RunError& e : each) {
    const std::string text = e.report(program_);
    if (std::find(listed_.begin(), listed_.end(), text) != listed_.end()) continue;
    listed_.push_back(text);
    if (problems_++ == 0) status_ = e.exitStatus();
    line(text);
  }
}

void CheckReport::finding(const std::string& topic, const std::string& text) {
  line(topic + ": " + text);
}

bool CheckReport::attempt(const std::function<void()>& step) {
  try {
    step();
    return true;
  } catch (const RunError& e) {
    problem(e);
    return false;
  }
}

int CheckReport::finish() {
  if (problems_ == 0) {
    line("check: no problem found; a run would succeed (status 0)");
  } else {
    line("check: " + std::to_string(problems_) + (problems_ == 1 ? " problem" : " problems") +
         "; a run would stop at the first with status " + std::to_string(status_));
  }
  return status_;
}

namespace {

std::string userWords(const platform::Account& account) {
  return account.name + " (user " + std::to_string(account.user) + ")";
}

std::string userWords(unsigned user) {
  const std::string name = platform::userName(user);
  return name.empty() ? std::string() : name + " (user " + std::to_string(user) + ")";
}

}  // namespace

ActingUser checkActingUser(CheckReport& report, const std::vector<std::string>& gameFiles,
                           const std::vector<std::string>& namingFiles,
                           const std::vector<std::string>& keptFolders) {
  ActingUser acting;
  std::vector<std::string> owned = gameFiles;
  owned.push_back(kCommitRecord);
  RootRunDecision decided;
  if (!report.attempt([&] { decided = decideRootRun(owned, namingFiles, keptFolders); }))
    return acting;
  if (!platform::runsAsRoot()) {
    const std::string me = userWords(platform::currentUser());
    report.finding("acts as", me.empty() ? "the user who runs it" : me + ", who runs it");
    return acting;
  }
  switch (decided.plan.kind) {
    case RootRunPlan::StayRoot:
    case RootRunPlan::Refuse:
      report.finding("acts as",
                     "root: only root can write the game folder" +
                         std::string(namingFiles.empty() ? "" : " and " + namingFiles[0]));
      break;
    case RootRunPlan::BecomeUser:
      acting.writesAs = decided.account;
      report.finding("acts as", userWords(*decided.account) +
                                    ", who owns the game: started as root, a run becomes that "
                                    "user before it touches a file");
      break;
    case RootRunPlan::PagesAsUser:
      acting.pagesAs = decided.account;
      report.finding("acts as", "root, and writes each page only where " +
                                    userWords(*decided.account) +
                                    ", who can write the configuration that names it, could");
      break;
  }
  return acting;
}

bool checkFolderLock(CheckReport& report) {
  LockFileSeen seen;
  if (!report.attempt([&] { seen = lookAtLockFile("."); })) return false;
  switch (seen.state) {
    case LockFileSeen::None:
      report.finding("lock", "no MIDNIGHT or TALLYGEN run holds the game folder");
      return false;
    case LockFileSeen::Stale:
      report.finding("lock", std::string(kLockFile) +
                                 " was left by a run that is gone; the next run takes it over");
      return false;
    case LockFileSeen::Stands:
      break;
  }
  report.problem(RunError("Game folder in use",
                          platform::joinPath(platform::fullPath("."), kLockFile), kExitTempFail,
                          seen.holder + ": a run is in progress, or the lock is left by one; a " +
                              "run started now waits " + std::to_string(kLockWaitMillis / 1000) +
                              " seconds for it; " + seen.advice));
  return true;
}

void checkCaseTwins(CheckReport& report, const std::vector<std::string>& gameFiles) {
  report.attempt([&] { refuseCaseTwins(gameFiles); });
}

namespace {

std::string nightWords(NightHeld held) {
  switch (held) {
    case NightHeld::Both:
      return "the same on both nights";
    case NightHeld::Before:
      return "the night before";
    case NightHeld::New:
      return "the new night";
    case NightHeld::PlayedBefore:
      return "the night before, played on since";
    case NightHeld::PlayedNew:
      return "the new night, played on since";
    case NightHeld::PlayedUnknown:
      break;
  }
  return "changes of neither night, its other versions gone";
}

std::string stepWords(FileStep step) {
  switch (step) {
    case FileStep::InstallNew:
      return ": its new version is put in place";
    case FileStep::PutBackKept:
      return ": its kept version is put back";
    case FileStep::RemoveMade:
      return ": it is removed, as the update made it";
    case FileStep::Leave:
      break;
  }
  return "";
}

// Which file holds which night now, and what the next run does to each.
std::string filesOf(const RecoveryPlan& plan) {
  std::string text;
  for (const auto& f : plan.files) {
    text +=
        (text.empty() ? "" : "; ") + f.given + " holds " + nightWords(f.holds) + stepWords(f.step);
  }
  return text;
}

}  // namespace

void checkInterruptedUpdate(CheckReport& report, bool runInProgress) {
  const std::string record = kCommitRecord;
  std::optional<RecoveryPlan> plan;
  if (runInProgress) {
    if (!report.attempt([&] { plan = planInterruptedCommit(record); })) return;
    report.finding("interrupted update",
                   plan ? record +
                              " is the update of the run in progress, or its leftover; what "
                              "the next run does with it is known once that run ends"
                        : "none");
    return;
  }
  if (!report.attempt([&] { plan = planInterruptedCommit(record); })) return;
  if (!plan) {
    report.finding("interrupted update", "none");
    return;
  }
  const std::string why = plan->reason.empty() ? "" : " (" + plan->reason + ")";
  const std::string before = "; the files below are read as they are now, before that";
  switch (plan->action) {
    case RecoveryPlan::Finish:
      report.finding("interrupted update", record + ": the next run finishes it, so every game " +
                                               "file holds the new night: " + filesOf(*plan) +
                                               before);
      break;
    case RecoveryPlan::RollBack:
      report.finding("interrupted update",
                     record + ": the next run undoes it" + why +
                         ", so every game file holds the night before: " + filesOf(*plan) + before);
      break;
    case RecoveryPlan::Discard:
      report.finding("interrupted update",
                     record + ": the next run discards it" + why + "; no game file changes" +
                         (plan->recordIsOurs ? ": " + filesOf(*plan) : std::string()));
      break;
    case RecoveryPlan::KeepForSysop:
      report.problem(keptForSysop(*plan, record));
      break;
  }
}

void checkReplaceableBy(CheckReport& report, const std::string& path, const std::string& what,
                        const std::optional<platform::Account>& as) {
  std::optional<FileOpsAs> ops;
  std::optional<UsingFileOps> use;
  if (as) {
    ops.emplace(*as);
    use.emplace(*ops);
  }
  if (report.attempt([&] { checkReplaceable(path); })) {
    report.finding("writes",
                   path + " (" + what + "): may be replaced" + (as ? " by " + as->name : ""));
  }
}

void checkKeptNights(CheckReport& report, bool runKeepsNights,
                     const std::function<void(const KeptNight&)>& readsWhole) {
  std::vector<KeptNight> nights;
  try {
    nights = listKeptNights();
  } catch (const RunError& e) {
    if (runKeepsNights) {
      report.problem(e);
    } else {
      report.finding("kept nights", e.file() + ": " + e.failure() +
                                        (e.detail().empty() ? "" : " (" + e.detail() + ")") +
                                        "; MIDNIGHT's next update stops there");
    }
    return;
  }
  if (nights.empty()) {
    report.finding("kept nights", std::string("none in ") + kKeptNightsFolder);
    return;
  }
  for (const auto& n : nights) {
    if (n.whole && readsWhole) {
      try {
        readsWhole(n);
      } catch (const RunError& e) {
        report.finding("kept night", n.name + ": --restore refuses it: " + e.file() + ": " +
                                         e.failure() +
                                         (e.detail().empty() ? "" : " (" + e.detail() + ")"));
        continue;
      }
    }
    if (n.whole) {
      report.finding("kept night", n.name + ": the game files as they were before the night of " +
                                       n.date + "; MIDNIGHT --restore " + n.name +
                                       " puts them back");
      continue;
    }
    if (n.gameFiles) {
      report.finding("kept night", n.name +
                                       ": the game's files themselves under a second name (an "
                                       "update that has not replaced them yet), so not put back "
                                       "as it is");
      continue;
    }
    std::string missing;
    for (std::size_t i = 0; i < n.files.size() && i < std::size(kKeptNightFiles); ++i) {
      if (!n.files[i].empty()) continue;
      missing += (missing.empty() ? "" : ", ") + std::string(kKeptNightFiles[i]);
    }
    report.finding("kept night", n.name + ": not whole" +
                                     (missing.empty() ? "" : " (" + missing + " missing)") +
                                     ", so never put back; the next night removes it");
  }
}

}  // namespace qx
