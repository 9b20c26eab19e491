// The plan for every way an interrupted update can be found, asked without a
// disk: which night each file ends at, what is done to its place, and what
// the sysop is told when nothing may be done.

#include "files/recovery_plan.h"

#include <gtest/gtest.h>

namespace qx {
namespace {

// What is beside a file: its new version (whole, or there but damaged), its
// kept version (whole, or named but gone), or nothing, as a file the update
// made.
enum Beside : unsigned {
  kNewWaits = 1,
  kTempDamaged = 2,
  kKeptWhole = 4,
  kKeptGone = 8,
  kMade = 16,
};

FileFound file(const std::string& given, NightHeld holds, unsigned beside) {
  FileFound f;
  f.given = given;
  f.temp = "." + given + ".t.~tmp";
  if (beside & (kKeptWhole | kKeptGone)) f.kept = "." + given + ".k.~old";
  f.madeByUpdate = (beside & kMade) != 0;
  f.holds = holds;
  f.newWaits = (beside & kNewWaits) != 0;
  f.keptWhole = (beside & kKeptWhole) != 0;
  f.tempThere = (beside & (kNewWaits | kTempDamaged)) != 0;
  return f;
}

FileFound named(const std::string& given, bool ours) {
  FileFound f = file(given, NightHeld::PlayedUnknown, kKeptGone);
  f.ours = ours;
  return f;
}

// One file's line of the plan: its step, then t and k for the temporary file
// and the kept version that go once the record is spent.
std::string line(const PlannedFile& p) {
  const char* steps[] = {"leave", "install", "put back", "remove"};
  return p.given + " " + steps[static_cast<int>(p.step)] + (p.removeTemp ? " t" : "") +
         (p.removeKept ? " k" : "");
}

constexpr const char* kNothingChanged =
    "nothing was changed (see the README: An update that cannot be finished)";

TEST(RecoveryPlan, EachFolderFoundHasOnePlan) {
  using N = NightHeld;
  using A = RecoveryPlan::Action;
  struct Row {
    const char* what;
    FolderFound found;
    A action;
    std::string reason;
    std::vector<std::string> lines;
    bool recordIsOurs = true;
  };
  const Row rows[] = {
      {"stopped before any rename",
       {FolderFound::Ours,
        {file("dayfile.dat", N::Before, kNewWaits | kKeptWhole),
         file("stock.dat", N::Before, kNewWaits | kKeptWhole)}},
       A::Finish,
       "",
       {"dayfile.dat install t k", "stock.dat install t k"}},
      {"stopped after one rename, a file the same on both nights",
       {FolderFound::Ours,
        {file("dayfile.dat", N::New, kKeptWhole),
         file("stock.dat", N::Before, kNewWaits | kKeptWhole),
         file("qrvuser.dat", N::Both, kNewWaits | kKeptWhole)}},
       A::Finish,
       "",
       {"dayfile.dat leave t k", "stock.dat install t k", "qrvuser.dat leave t k"}},
      {"played on after every rename",
       {FolderFound::Ours,
        {file("dayfile.dat", N::New, kKeptWhole), file("qrvuser.dat", N::PlayedNew, kKeptWhole)}},
       A::Finish,
       "",
       {"dayfile.dat leave t k", "qrvuser.dat leave t k"}},
      {"played on before any rename",
       {FolderFound::Ours,
        {file("dayfile.dat", N::Before, kNewWaits | kKeptWhole),
         file("qrvuser.dat", N::PlayedBefore, kNewWaits | kKeptWhole)}},
       A::Discard,
       "qrvuser.dat has changed since",
       {"dayfile.dat leave t k", "qrvuser.dat leave t k"}},
      {"played on after one rename",
       {FolderFound::Ours,
        {file("dayfile.dat", N::New, kKeptWhole),
         file("stock.dat", N::Before, kNewWaits | kKeptWhole),
         file("qrvuser.dat", N::PlayedBefore, kNewWaits | kKeptWhole)}},
       A::RollBack,
       "qrvuser.dat has changed since",
       {"dayfile.dat put back t", "stock.dat leave t k", "qrvuser.dat leave t k"}},
      {"a lost new version, and a file the update made",
       {FolderFound::Ours,
        {file("news.txt", N::New, kMade), file("stock.dat", N::Before, kKeptWhole),
         file("dayfile.dat", N::Before, kTempDamaged | kKeptWhole)}},
       A::RollBack,
       "the new stock.dat was lost or damaged",
       {"news.txt remove t", "stock.dat leave t k", "dayfile.dat leave t k"}},
      {"a file whose night nothing tells, the others all of the night before",
       {FolderFound::Ours,
        {file("dayfile.dat", N::PlayedUnknown, kKeptGone),
         file("stock.dat", N::Before, kNewWaits | kKeptWhole)}},
       A::Discard,
       "dayfile.dat has changed since",
       {"dayfile.dat leave t k", "stock.dat leave t k"}},
      {"a file whose night nothing tells, the others all of the new night",
       {FolderFound::Ours,
        {file("dayfile.dat", N::PlayedUnknown, kKeptGone), file("stock.dat", N::New, kKeptWhole)}},
       A::Finish,
       "",
       {"dayfile.dat leave t k", "stock.dat leave t k"}},
      {"played on both nights",
       {FolderFound::Ours,
        {file("dayfile.dat", N::New, kKeptWhole), file("stock.dat", N::PlayedNew, kKeptWhole),
         file("qrvuser.dat", N::PlayedBefore, kNewWaits | kKeptWhole),
         file("news.txt", N::Both, kMade)}},
       A::KeepForSysop,
       std::string("dayfile.dat holds the new night; stock.dat holds the new night and was played "
                   "on since; qrvuser.dat holds the night before and was played on since; news.txt "
                   "is the same on both nights; the "
                   "night before of dayfile.dat is kept as .dayfile.dat.k.~old; the night before "
                   "of stock.dat is kept as .stock.dat.k.~old; the night before of qrvuser.dat is "
                   "kept as .qrvuser.dat.k.~old; the new night of qrvuser.dat waits as "
                   ".qrvuser.dat.t.~tmp; ") +
           kNothingChanged,
       {"dayfile.dat leave", "stock.dat leave", "qrvuser.dat leave", "news.txt leave"}},
      {"a file whose night nothing tells between the two nights",
       {FolderFound::Ours,
        {file("dayfile.dat", N::PlayedUnknown, kKeptGone), file("stock.dat", N::New, kKeptWhole),
         file("qrvuser.dat", N::Before, kNewWaits)}},
       A::KeepForSysop,
       std::string("dayfile.dat changed since and its other versions are gone; stock.dat holds the "
                   "new night; qrvuser.dat holds the night before; the night before of stock.dat "
                   "is kept as .stock.dat.k.~old; the new night of qrvuser.dat waits as "
                   ".qrvuser.dat.t.~tmp; ") +
           kNothingChanged,
       {"dayfile.dat leave", "stock.dat leave", "qrvuser.dat leave"}},
      // Neither way is whole: the new night lacks a version, so does the old.
      {"a lost new version and a lost kept version",
       {FolderFound::Ours,
        {file("dayfile.dat", N::New, kKeptGone), file("stock.dat", N::Before, kKeptWhole)}},
       A::KeepForSysop,
       std::string(
           "dayfile.dat holds the new night; stock.dat holds the night before and its new "
           "version is gone; the night before of stock.dat is kept as .stock.dat.k.~old; ") +
           kNothingChanged,
       {"dayfile.dat leave", "stock.dat leave"}},
      {"an unreadable record, read part way",
       {FolderFound::Unreadable, {named("dayfile.dat", true), named("../stock.dat", false)}},
       A::Discard,
       "the record cannot be read",
       {"dayfile.dat leave t k", "../stock.dat leave"},
       false},
      {"a record naming files it does not own",
       {FolderFound::Foreign, {named("../x", false), named("stock.dat", true)}},
       A::Discard,
       "the record names files it does not own",
       {"../x leave", "stock.dat leave t k"},
       false},
      {"a record read but empty of files",
       {FolderFound::Unreadable, {}},
       A::Discard,
       "the record cannot be read",
       {},
       false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    const RecoveryPlan plan = planRecovery(row.found);
    EXPECT_EQ(plan.action, row.action);
    EXPECT_EQ(plan.reason, row.reason);
    EXPECT_EQ(plan.recordIsOurs, row.recordIsOurs);
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < plan.files.size(); ++i) {
      lines.push_back(line(plan.files[i]));
      EXPECT_EQ(plan.files[i].holds, row.found.files[i].holds) << plan.files[i].given;
    }
    EXPECT_EQ(lines, row.lines);
  }
}

}  // namespace
}  // namespace qx
