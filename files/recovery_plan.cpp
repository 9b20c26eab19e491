#include "files/recovery_plan.h"

#include <algorithm>

namespace qx {

namespace {

bool canFinish(const FileFound& f) {
  return f.holds != NightHeld::Before || f.newWaits;
}

bool canRollBack(const FileFound& f) {
  return f.holds != NightHeld::New || f.keptWhole || f.madeByUpdate;
}

PlannedFile planned(const FileFound& f, FileStep step, bool clear) {
  const bool putBack = step == FileStep::PutBackKept || step == FileStep::RemoveMade;
  return {f.given, f.holds, step, clear, clear && !putBack};
}

RecoveryPlan discardRecord(const FolderFound& found) {
  RecoveryPlan plan;
  plan.reason = found.record == FolderFound::Unreadable ? "the record cannot be read"
                                                        : "the record names files it does not own";
  plan.recordIsOurs = false;
  for (const auto& f : found.files) plan.files.push_back(planned(f, FileStep::Leave, f.ours));
  return plan;
}

// The update kept the versions it replaced as a night, and every one of them
// holds what it replaced: that night stays with the update. Any other set
// goes whole, so a kept night is never part of one.
bool keepsWholeNight(const std::vector<FileFound>& files) {
  return std::all_of(files.begin(), files.end(),
                     [](const FileFound& f) { return f.keptAsNight && f.keptWhole; });
}

RecoveryPlan finishPlan(const std::vector<FileFound>& files) {
  RecoveryPlan plan;
  plan.action = RecoveryPlan::Finish;
  const bool night = keepsWholeNight(files);
  for (const auto& f : files) {
    const bool install = f.holds == NightHeld::Before;
    plan.files.push_back(planned(f, install ? FileStep::InstallNew : FileStep::Leave, true));
    if (night) plan.files.back().removeKept = false;
  }
  return plan;
}

// The first file that keeps the update from being finished.
std::string whyNotFinished(const std::vector<FileFound>& files) {
  for (const auto& f : files) {
    if (f.holds == NightHeld::PlayedBefore || f.holds == NightHeld::PlayedUnknown) {
      return f.given + " has changed since";
    }
    if (f.holds == NightHeld::Before && !f.newWaits) {
      return "the new " + f.given + " was lost or damaged";
    }
  }
  return "";
}

RecoveryPlan rollBackPlan(const std::vector<FileFound>& files) {
  RecoveryPlan plan;
  plan.reason = whyNotFinished(files);
  for (const auto& f : files) {
    FileStep step = FileStep::Leave;
    if (f.holds == NightHeld::New) {
      step = f.madeByUpdate ? FileStep::RemoveMade : FileStep::PutBackKept;
      plan.action = RecoveryPlan::RollBack;
    }
    plan.files.push_back(planned(f, step, true));
  }
  return plan;
}

std::string describeForSysop(const FileFound& f) {
  switch (f.holds) {
    case NightHeld::Both:
      return f.given + " is the same on both nights";
    case NightHeld::New:
      return f.given + " holds the new night";
    case NightHeld::PlayedNew:
      return f.given + " holds the new night and was played on since";
    case NightHeld::Before:
      return f.given + " holds the night before" +
             (f.newWaits ? "" : " and its new version is gone");
    case NightHeld::PlayedBefore:
      return f.given + " holds the night before and was played on since";
    case NightHeld::PlayedUnknown:
      break;
  }
  return f.given + " changed since and its other versions are gone";
}

RecoveryPlan keepForSysop(const std::vector<FileFound>& files) {
  RecoveryPlan plan;
  plan.action = RecoveryPlan::KeepForSysop;
  auto add = [&](const std::string& part) {
    plan.reason += (plan.reason.empty() ? "" : "; ") + part;
  };
  for (const auto& f : files) {
    add(describeForSysop(f));
    plan.files.push_back(planned(f, FileStep::Leave, false));
  }
  for (const auto& f : files) {
    if (!f.kept.empty() && f.keptWhole)
      add("the night before of " + f.given + " is kept as " + f.kept);
    if (f.tempThere) add("the new night of " + f.given + " waits as " + f.temp);
  }
  plan.reason += "; nothing was changed (see the README: An update that cannot be finished)";
  return plan;
}

}  // namespace

RecoveryPlan planRecovery(const FolderFound& found) {
  if (found.record != FolderFound::Ours) return discardRecord(found);
  const std::vector<FileFound>& files = found.files;
  auto any = [&](NightHeld night) {
    return std::any_of(files.begin(), files.end(),
                       [&](const FileFound& f) { return f.holds == night; });
  };
  // Which night each file may end at: a file played on decides for all, one
  // whose night nothing tells fits only a set that is all of one night.
  const bool unknown = any(NightHeld::PlayedUnknown);
  const bool finish = !any(NightHeld::PlayedBefore) && (!unknown || !any(NightHeld::Before)) &&
                      std::all_of(files.begin(), files.end(), canFinish);
  const bool rollBack = !any(NightHeld::PlayedNew) && (!unknown || !any(NightHeld::New)) &&
                        std::all_of(files.begin(), files.end(), canRollBack);
  if (finish) return finishPlan(files);
  if (!rollBack) return keepForSysop(files);
  return rollBackPlan(files);
}

}  // namespace qx
