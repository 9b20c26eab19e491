// What the Windows build adds: its paths, files another program holds for a
// while, and names outside ASCII.

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "files/file_names.h"
#include "files/file_read.h"
#include "files/file_replace.h"
#include "game/run_error.h"
#include "platform/platform.h"
#include "tests/test_support.h"

namespace qx {
namespace {

class WindowsFiles : public test::ScratchDir {};

TEST(WindowsPaths, BothSeparatorsDrivesAndShares) {
  struct Case {
    const char* path;
    const char* folder;
    const char* name;
  };
  // A root keeps its separator, because "C:\\" is the top of the drive while "C:" means the
  // current folder on it. The share \\board\files counts as a root in the same way.
  const Case cases[] = {{"sub\\BULLETIN.TXT", "sub", "BULLETIN.TXT"},
                        {"sub/deeper\\x.ans", "sub/deeper", "x.ans"},
                        {"C:\\BBS\\QX\\BULLETIN.TXT", "C:\\BBS\\QX", "BULLETIN.TXT"},
                        {"C:\\BULLETIN.TXT", "C:\\", "BULLETIN.TXT"},
                        {"C:BULLETIN.TXT", "C:", "BULLETIN.TXT"},
                        {"\\\\board\\files\\x.txt", "\\\\board\\files\\", "x.txt"},
                        {"\\x.txt", "\\", "x.txt"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const PathParts parts = splitPath(c.path);
    EXPECT_EQ(parts.folder, c.folder);
    EXPECT_EQ(parts.name, c.name);
    // joinPath puts a backslash between the parts, so each path comes back as it was, and the one
    // case with a slash keeps it inside its folder part.
    EXPECT_EQ(joinPath(parts.folder, parts.name),
              std::string(c.path).find('/') == std::string::npos ? c.path : "sub/deeper\\x.ans");
  }
}

// A path that starts with "/" starts at the current drive's root, as on
// Windows, under wine too (which would take it for a path of its host), and
// a message names that folder.
TEST_F(WindowsFiles, ASlashIsTheCurrentDrivesRoot) {
  wchar_t windows[MAX_PATH];
  ASSERT_GT(GetWindowsDirectoryW(windows, MAX_PATH), 0u);
  ASSERT_TRUE(SetCurrentDirectoryW(windows));
  const std::string drive = platform::fullPath(".").substr(0, 3);
  EXPECT_EQ(platform::fullPath("/"), drive);
  EXPECT_EQ(platform::fullPath("/windows/system32"), drive + "windows\\system32");
  test::expectRunError([] { readFile("/no such file here"); }, "File not found",
                       "/no such file here", {.detail = "looked for in " + drive});
  std::filesystem::current_path(dir_);
}

// The commands that give a file CR LF, with what Windows brings; a name that
// cmd would split or take apart is quoted.
TEST(WindowsPaths, TheLineEndFixUsesMoreAndMove) {
  EXPECT_EQ(platform::lineEndFix("stock.dat"),
            "more /p < stock.dat > stock.dat.NEW, then move /y stock.dat.NEW stock.dat");
  EXPECT_EQ(platform::lineEndFix("C:\\Old Game\\TALLYGEN.CFG"),
            "more /p < \"C:\\Old Game\\TALLYGEN.CFG\" > \"C:\\Old Game\\TALLYGEN.CFG.NEW\", "
            "then move /y \"C:\\Old Game\\TALLYGEN.CFG.NEW\" \"C:\\Old Game\\TALLYGEN.CFG\"");
}

TEST_F(WindowsFiles, ConfiguredPathsReachTheirFiles) {
  ASSERT_TRUE(CreateDirectoryW(L"Pages", nullptr));
  // The folder was made as "Pages" and is asked for as "pages", since Windows finds names without
  // regard to case. resolvePath below must return the spelling stored on the disk, not the one
  // asked for.
  replaceFile("pages\\Plain.txt", "p");
  EXPECT_EQ(readFile("PAGES/PLAIN.TXT"), "p");
  EXPECT_EQ(resolvePath("PAGES\\plain.TXT"), "Pages\\Plain.txt");
  EXPECT_TRUE(sameFile("Pages\\Plain.txt", ".\\pages/plain.txt"));
  // A full path with its drive.
  wchar_t here[MAX_PATH];
  ASSERT_GT(GetCurrentDirectoryW(MAX_PATH, here), 0u);
  // One UTF-16 unit takes at most three bytes in UTF-8, so this holds whatever fits in here.
  char narrowHere[MAX_PATH * 3];
  WideCharToMultiByte(CP_UTF8, 0, here, -1, narrowHere, sizeof narrowHere, nullptr, nullptr);
  const std::string full = std::string(narrowHere) + "\\Pages\\Plain.txt";
  EXPECT_TRUE(sameFile(full, "pages\\plain.txt")) << full;
  replaceFile(full, "full");
  EXPECT_EQ(read("Pages/Plain.txt"), "full");
}

TEST_F(WindowsFiles, NamesOutsideAsciiAreKept) {
  const std::string name = "Caf\xc3\xa9 \xe2\x96\x88.txt";  // "Café █.txt" in UTF-8
  replaceFile(name, "x");
  EXPECT_EQ(readFile(name), "x");
  // The folder listing must return the same UTF-8 bytes, which a detour through the ANSI code page
  // could lose.
  std::vector<std::string> names = folderNames(".");
  EXPECT_NE(std::find(names.begin(), names.end(), name), names.end());
}

// Holds a file the way a program that shares nothing does, for `millis`.
class HeldFile {
 public:
  HeldFile(const wchar_t* name, int millis) {
    // Opened here and not in the thread, so the file is already held when the constructor returns.
    // The share mode of 0 refuses every other open until the handle is closed.
    handle_ = CreateFileW(name, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    thread_ = std::thread([this, millis] {
      Sleep(static_cast<DWORD>(millis));
      CloseHandle(handle_);
    });
  }
  // Waiting for the thread means that the file is free once the object is gone, so later reads and
  // the removal of the scratch folder find it closed.
  ~HeldFile() { thread_.join(); }
  // Tells whether the open succeeded; it stays true after the thread has closed the handle.
  bool held() const { return handle_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE handle_;
  std::thread thread_;
};

TEST_F(WindowsFiles, AFileHeldAMomentIsWaitedFor) {
  write("stock.dat", "old");
  {
    // 400 milliseconds is well within the two seconds that replaceFile keeps trying, so the write
    // must succeed once the handle closes. The block's end joins the thread before the result is
    // read.
    HeldFile game(L"stock.dat", 400);
    ASSERT_TRUE(game.held());
    replaceFile("stock.dat", "new");
  }
  EXPECT_EQ(read("stock.dat"), "new");
  {
    HeldFile game(L"stock.dat", 400);
    EXPECT_EQ(readFile("stock.dat"), "new");
  }
}

TEST_F(WindowsFiles, AFileHeldLongerFailsClearlyAndChangesNothing) {
  write("stock.dat", "old");
  HeldFile game(L"stock.dat", 3000);
  ASSERT_TRUE(game.held());
  const auto start = std::chrono::steady_clock::now();
  try {
    replaceFile("stock.dat", "new");
    ADD_FAILURE() << "no failure";
  } catch (const RunError& e) {
    EXPECT_EQ(e.failure(), "Path/File access error");
    EXPECT_EQ(e.exitStatus(), kExitCantCreate);
    EXPECT_NE(e.detail().find("held by another program (the game, or a caller's download?) for 2 "
                              "seconds"),
              std::string::npos)
        << e.detail();
  }
  const auto waited = std::chrono::steady_clock::now() - start;
  // The lower limit shows that the full two seconds were spent trying, with a little room for the
  // timer. The upper one lies below the 3000 milliseconds of the hold, so the failure came while
  // the file was still held.
  EXPECT_GE(waited, std::chrono::milliseconds(1900));
  EXPECT_LT(waited, std::chrono::milliseconds(2900));
  EXPECT_EQ(listing(), std::vector<std::string>{"stock.dat"}) << "no temporary file is left";
}

// The game holds qrvuser.dat as a C program's fopen does, sharing reading and
// writing but not deleting: the set is refused before any file is replaced.
TEST_F(WindowsFiles, AFileHeldWithoutDeleteSharingStopsTheSetBeforeAnyRename) {
  write("dayfile.dat", "old day");
  write("qrvuser.dat", "old players");
  // The held file is the second of the set. Replacing the files one by one would already have
  // changed dayfile.dat when qrvuser.dat refused, so the check has to cover the whole set first.
  HANDLE game = CreateFileW(L"qrvuser.dat", GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(game, INVALID_HANDLE_VALUE);
  try {
    replaceFiles({{"dayfile.dat", "new day"}, {"qrvuser.dat", "new players"}});
    ADD_FAILURE() << "no failure";
  } catch (const RunError& e) {
    EXPECT_EQ(e.failure(), "Path/File access error");
    EXPECT_EQ(e.file(), "qrvuser.dat");
    EXPECT_EQ(e.exitStatus(), kExitCantCreate);
    EXPECT_NE(e.detail().find("held by another program"), std::string::npos) << e.detail();
    EXPECT_NE(e.detail().find("nothing was changed"), std::string::npos) << e.detail();
  }
  // Closed before the folder is taken down, since a handle without delete sharing would block the
  // removal.
  CloseHandle(game);
  EXPECT_EQ(read("dayfile.dat"), "old day");
  EXPECT_EQ(read("qrvuser.dat"), "old players");
  EXPECT_EQ(listing(), (std::vector<std::string>{"dayfile.dat", "qrvuser.dat"}));
}

// A bulletin folder deep enough that its path passes 260 characters: the
// platform layer gives such paths the long form, so they read and replace.
TEST_F(WindowsFiles, PathsPastTwoHundredSixtyCharactersWork) {
  wchar_t here[MAX_PATH];
  ASSERT_GT(GetCurrentDirectoryW(MAX_PATH, here), 0u);
  std::wstring folder = std::wstring(L"\\\\?\\") + here;
  std::string relative = ".";
  for (int i = 0; i < 6; ++i) {
    const std::string part(50, static_cast<char>('a' + i));
    folder += L"\\" + std::wstring(part.begin(), part.end());
    relative += "\\" + part;
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr)) << GetLastError();
  }
  const std::string page = relative + "\\BULLETIN.TXT";
  // "." with six parts of 51 characters and the 13 of "\\BULLETIN.TXT" make 320.
  ASSERT_GT(page.size(), 300u);
  replaceFile(page, "first");
  // The first call creates the page and the second replaces an existing one, so both ways are
  // tried on a long path.
  replaceFile(page, "second");
  EXPECT_EQ(readFile(page), "second");
  EXPECT_EQ(resolvePath(relative + "\\bulletin.txt"), page);
  const platform::FileStatus st = platform::statusOf(page, platform::Links::Keep);
  EXPECT_TRUE(st.exists);
  EXPECT_EQ(st.size, 6);
  // Taken down in the long form too, for the scratch folder's removal.
  EXPECT_TRUE(DeleteFileW((folder + L"\\BULLETIN.TXT").c_str()));
  // Deepest folder first, as Windows removes only empty ones; cutting at the last backslash moves
  // up one level.
  for (int i = 0; i < 6; ++i) {
    EXPECT_TRUE(RemoveDirectoryW(folder.c_str()));
    folder.resize(folder.rfind(L'\\'));
  }
}

TEST_F(WindowsFiles, TheNullDeviceTakesAPageInPlace) {
  // A device cannot be replaced by renaming a new file over it, so the page is written straight to
  // it. The empty listing shows that neither a temporary file nor a file called NUL was made.
  replaceFile("NUL", "page");
  const platform::FileStatus nul = platform::statusOf("NUL", platform::Links::Keep);
  EXPECT_EQ(nul.kind, platform::FileKind::CharDevice);
  EXPECT_EQ(listing(), std::vector<std::string>{});
}

// The tests run without a console, as a scheduled task does: CON as a page
// is refused while the page is made, worded for the sysop.
TEST_F(WindowsFiles, TheConsoleOfARunWithoutOneIsRefusedBeforeAnythingIsWritten) {
  if (GetConsoleWindow() != nullptr) GTEST_SKIP() << "this run has a console";
  test::expectRunError(
      [] { replaceFile("CON", "page"); }, "Path/File access error", "CON",
      {.exitStatus = kExitCantCreate, .detailHas = "a device this run cannot reach"});
  EXPECT_EQ(listing(), std::vector<std::string>{});
}

}  // namespace
}  // namespace qx
