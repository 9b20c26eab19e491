#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>

#include "tests/process_runner.h"
#include "tests/test_support.h"

namespace qx::test {
namespace {

// MIDNIGHT on a pseudo-terminal, its output read by a real terminal emulator.
class PtyTerminal {
 public:
  PtyTerminal() : vt_(vterm_new(25, 80)) {
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_enable_altscreen(screen_, 1);
    callbacks_.settermprop = [](VTermProp prop, VTermValue* val, void* user) {
      auto* self = static_cast<PtyTerminal*>(user);
      if (prop == VTERM_PROP_ALTSCREEN) self->altScreen = val->boolean;
      if (prop == VTERM_PROP_CURSORVISIBLE) self->cursorVisible = val->boolean;
      return 1;
    };
    vterm_screen_set_callbacks(screen_, &callbacks_, this);
    vterm_screen_reset(screen_, 1);
  }
  ~PtyTerminal() { vterm_free(vt_); }

  std::string text(int row, int column, int length) {
    std::string out;
    for (int c = column; c < column + length; ++c) {
      VTermScreenCell cell;
      vterm_screen_get_cell(screen_, VTermPos{row - 1, c - 1}, &cell);
      char32_t ch = cell.chars[0] ? cell.chars[0] : U' ';
      out += ch < 128 ? static_cast<char>(ch) : '?';
    }
    return out;
  }
  VTermScreenCell cell(int row, int column) {
    VTermScreenCell c;
    vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &c);
    return c;
  }
  bool penIsDefault() {
    VTermState* state = vterm_obtain_state(vt_);
    VTermValue fg, bg;
    vterm_state_get_penattr(state, VTERM_ATTR_FOREGROUND, &fg);
    vterm_state_get_penattr(state, VTERM_ATTR_BACKGROUND, &bg);
    return VTERM_COLOR_IS_DEFAULT_FG(&fg.color) && VTERM_COLOR_IS_DEFAULT_BG(&bg.color);
  }

  // Runs MIDNIGHT; `onOutput` is called after each piece of output with the pid.
  int run(const std::string& cwd, std::vector<std::string> env,
          const std::function<void(pid_t)>& onOutput) {
    int master = -1;
    winsize size{25, 80, 0, 0};
    pid_t pid = ::forkpty(&master, nullptr, nullptr, &size);
    if (pid == 0) {
      if (::chdir(cwd.c_str()) != 0) ::_exit(127);
      for (auto& e : env) {
        std::size_t eq = e.find('=');
        ::setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
      }
      ::execl(midnightPath(), "MIDNIGHT", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    char buffer[8192];
    for (;;) {
      pollfd p{master, POLLIN, 0};
      if (::poll(&p, 1, 10000) <= 0) break;
      ssize_t n = ::read(master, buffer, sizeof buffer);
      if (n <= 0) break;  // EIO once the program has ended
      output.append(buffer, static_cast<std::size_t>(n));
      // Fed up to each escape sequence, so a screen that lasted only between
      // two writes is seen even when both arrive in one read.
      ssize_t from = 0;
      for (ssize_t at = 1; at <= n; ++at) {
        if (at == n || buffer[at] == '\x1b') {
          vterm_input_write(vt_, buffer + from, static_cast<std::size_t>(at - from));
          from = at;
          if (onOutput) onOutput(pid);
        }
      }
    }
    ::close(master);
    int status = 0;
    ::waitpid(pid, &status, 0);
    removeFakeTimeState(pid);
    return status;
  }

  bool altScreen = false;
  bool cursorVisible = true;
  std::string output;

 private:
  VTerm* vt_;
  VTermScreen* screen_;
  VTermScreenCallbacks callbacks_{};
};

class MidnightOnATerminal : public ScratchDir {
 protected:
  void SetUp() override {
    ScratchDir::SetUp();
    if (!fakeTimeAvailable()) GTEST_SKIP() << "faketime is not installed";
    copyFolder(QX_SAMPLE_DIR, dir_);
  }
  std::vector<std::string> env(const std::string& when, bool pacing) {
    std::vector<std::string> e = fakeTimeEnvironment(when);
    e.push_back("TERM=xterm");
    if (!pacing) e.push_back("MIDNIGHT_PACING=off");
    return e;
  }
  void expectRestored(PtyTerminal& term) {
    EXPECT_FALSE(term.altScreen);
    EXPECT_TRUE(term.cursorVisible);
    EXPECT_TRUE(term.penIsDefault());
  }
};

TEST_F(MidnightOnATerminal, AlreadyDoneShowsTheRedWindowThenGivesTheTerminalBack) {
  std::string day = read("dayfile.dat");
  write("dayfile.dat", "12-22-2026" + day.substr(10));
  PtyTerminal term;
  bool seen = false;
  int status = term.run(dir_, env("2026-12-22 00:05:00", true), [&](pid_t) {
    if (seen || term.text(15, 20, 29) != "Update already done for today") return;
    seen = true;
    EXPECT_TRUE(term.altScreen);
    EXPECT_FALSE(term.cursorVisible);
    EXPECT_EQ(term.text(1, 3, 16), "QuorvaneExchange");  // the title window
    EXPECT_EQ(term.text(9, 10, 28), "[Reading Player Information]");
    VTermScreenCell message = term.cell(15, 20), frame = term.cell(9, 9);
    EXPECT_EQ(message.bg.indexed.idx, 1);   // red
    EXPECT_EQ(message.fg.indexed.idx, 15);  // bright white
    EXPECT_EQ(frame.chars[0], 0x2554u);
    EXPECT_EQ(frame.bg.indexed.idx, 1);
    EXPECT_EQ(term.cell(1, 1).bg.indexed.idx, 4);  // blue title window
  });
  EXPECT_TRUE(seen);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  expectRestored(term);
}

TEST_F(MidnightOnATerminal, RunTimeErrorIsShownAfterTheTerminalIsRestored) {
  std::filesystem::remove("news.dat");
  const auto files = snapshot(dir_);
  PtyTerminal term;
  int status = term.run(dir_, env("2026-12-22 00:05:00", false), {});
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 66);
  expectRestored(term);
  bool shown = false;
  for (int row = 1; row <= 25; ++row)
    shown = shown || term.text(row, 1, 34) == "MIDNIGHT: news.dat: File not found";
  EXPECT_TRUE(shown) << term.output.substr(term.output.size() > 200 ? term.output.size() - 200 : 0);
  EXPECT_EQ(snapshot(dir_), files);
}

TEST_F(MidnightOnATerminal, TerminatedMidRun) {
  const auto files = snapshot(dir_);
  PtyTerminal term;
  bool sent = false;
  int status = term.run(dir_, env("2026-12-22 00:05:00", true), [&](pid_t pid) {
    if (!sent && term.text(1, 1, 1) != " ") {  // the title window has begun to show
      sent = true;
      ::kill(pid, SIGTERM);
    }
  });
  ASSERT_TRUE(sent);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
  expectRestored(term);
  EXPECT_EQ(snapshot(dir_), files);
}

}  // namespace
}  // namespace qx::test
