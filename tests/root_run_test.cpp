// Whom a run started as root acts as, decided from the game folder's owner
// and mode and its files' owners alone.

#include "files/root_run.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace qx {
namespace {

std::string named(unsigned user) {
  return user == 0 ? "root" : "u" + std::to_string(user);
}

TEST(RootRunPlan, FollowsWhoCanWriteTheFolderAndWhoOwnsItsFiles) {
  using K = RootRunPlan::Kind;
  struct Row {
    const char* what;
    unsigned folderOwner, folderMode;
    std::vector<OwnedFile> files, naming;
    K kind;
    unsigned user;
    const char* why;
    std::vector<OwnedFile> kept = {};
  };
  const std::vector<OwnedFile> games{{"stock.dat", 1003, 0644}, {"qrvuser.dat", 1003, 0644}};
  const Row rows[] = {
      {"root's own game",
       0,
       0755,
       {{"stock.dat", 0, 0644}},
       {{"TALLYGEN.CFG", 0, 0644}},
       K::StayRoot,
       0,
       ""},
      {"root's folder, the game user's files and configuration",
       0,
       0755,
       games,
       {{"TALLYGEN.CFG", 1003, 0644}},
       K::PagesAsUser,
       1003,
       ""},
      {"root's folder and configuration, the game user's files",
       0,
       0755,
       games,
       {{"TALLYGEN.CFG", 0, 0644}},
       K::StayRoot,
       0,
       ""},
      {"a configuration of root's that its group can write",
       0,
       0755,
       games,
       {{"TALLYGEN.CFG", 0, 0664}},
       K::Refuse,
       0,
       "TALLYGEN.CFG belongs to root, but its group"},
      {"configurations of two users",
       0,
       0755,
       games,
       {{"TALLYGEN.CFG", 1003, 0644}, {"TALLYGEN.CFG", 1004, 0644}},
       K::Refuse,
       0,
       "several users (u1003, u1004)"},
      {"the game user's folder", 1003, 0755, games, {}, K::BecomeUser, 1003, ""},
      {"the game user's folder keeps root's files that user may replace",
       1003,
       0755,
       {{"stock.dat", 0, 0644}},
       {},
       K::BecomeUser,
       1003,
       ""},
      {"a folder all may write, one user's files", 0, 01777, games, {}, K::BecomeUser, 1003, ""},
      {"root's file in a folder a group may write",
       0,
       02775,
       {{"stock.dat", 1003, 0644}, {"TALLYGEN.DAT", 0, 0644}},
       {},
       K::Refuse,
       0,
       "holds root's file TALLYGEN.DAT beside those of u1003"},
      {"no user's file in a folder a group may write",
       0,
       0775,
       {},
       {},
       K::Refuse,
       0,
       "none of the game's files belongs to a user"},
      {"another user's link in the game user's folder",
       1003,
       0755,
       {{"stock.dat", 1004, 0777}},
       {},
       K::Refuse,
       0,
       "several users (u1003, u1004)"},
      {"a configuration of another user beside a folder others can write",
       0,
       02775,
       games,
       {{"TALLYGEN.CFG", 1004, 0644}},
       K::Refuse,
       0,
       "several users"},
      {"root's folder, root's kept nights",
       0,
       0755,
       games,
       {},
       K::StayRoot,
       0,
       "",
       {{"MIDNIGHT.BAK", 0, 0755}}},
      {"root's folder, the game user's kept nights",
       0,
       0755,
       games,
       {},
       K::Refuse,
       0,
       "MIDNIGHT.BAK (owner u1003, mode 0755) can be written by others than root",
       {{"MIDNIGHT.BAK", 1003, 0755}}},
      {"root's folder, root's kept nights its group can write",
       0,
       0755,
       games,
       {},
       K::Refuse,
       0,
       "MIDNIGHT.BAK (owner root, mode 0775)",
       {{"MIDNIGHT.BAK", 0, 0775}}},
      {"the game user's folder and kept nights",
       1003,
       0755,
       games,
       {},
       K::BecomeUser,
       1003,
       "",
       {{"MIDNIGHT.BAK", 1003, 0755}}},
      {"the game user's folder, another user's kept nights",
       1003,
       0755,
       games,
       {},
       K::Refuse,
       0,
       "several users (u1003, u1004)",
       {{"MIDNIGHT.BAK", 1004, 0755}}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    RootRunFacts facts;
    facts.folder.exists = true;
    facts.folder.owner = row.folderOwner;
    facts.folder.mode = row.folderMode;
    facts.gameFiles = row.files;
    facts.namingFiles = row.naming;
    facts.keptFolders = row.kept;
    const RootRunPlan plan = planRootRun(facts, named);
    EXPECT_EQ(plan.kind, row.kind);
    EXPECT_EQ(plan.user, row.user);
    EXPECT_NE(plan.why.find(row.why), std::string::npos) << plan.why;
  }
}

std::vector<gid_t> groupsNow() {
  std::vector<gid_t> groups(static_cast<std::size_t>(std::max(::getgroups(0, nullptr), 0)));
  groups.resize(static_cast<std::size_t>(
      std::max(::getgroups(static_cast<int>(groups.size()), groups.data()), 0)));
  std::sort(groups.begin(), groups.end());
  return groups;
}

// A call made with another user's access has that user's groups, primary and
// secondary, and none of root's; when it ends, root has its own group and
// groups back, as many times as it borrows. Accounts with a primary group
// alone, with secondary groups, and with root's own group among them.
TEST(BorrowedAccount, HasTheUsersGroupsOnlyAndGivesRootsBack) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root";
  const pid_t child = ::fork();
  if (child == 0) {
    const std::vector<gid_t> root = groupsNow();
    const gid_t rootGroup = ::getegid();
    const platform::Account accounts[] = {
        {"nobody", 65534, 65534, {65534}},
        {"nobody", 65534, 65534, {65534, 100, 4000123}},
        {"nobody", 65534, 65534, {65534, 0}},
    };
    for (int round = 0; round < 2; ++round) {
      for (const auto& account : accounts) {
        SCOPED_TRACE(account.groups.size());
        ASSERT_FALSE(platform::borrowAccount(account));
        std::vector<gid_t> wanted(account.groups.begin(), account.groups.end());
        std::sort(wanted.begin(), wanted.end());
        EXPECT_EQ(groupsNow(), wanted);
        EXPECT_EQ(::getegid(), account.group);
        EXPECT_EQ(::geteuid(), account.user);
        ASSERT_FALSE(platform::endBorrowedAccount());
        EXPECT_EQ(::geteuid(), 0u);
        EXPECT_EQ(::getegid(), rootGroup);
        EXPECT_EQ(groupsNow(), root);
      }
    }
    ::_exit(::testing::Test::HasFailure() ? 2 : 0);
  }
  int status = -1;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0) << "a borrowed account's groups were wrong: see above";
}

}  // namespace
}  // namespace qx
