#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "screen/ansi_screen.h"
#include "screen/presenter.h"
#include "tests/process_runner.h"
#include "tests/test_support.h"

namespace qx::test {
namespace {

// MIDNIGHT on a pseudo-terminal, its output read by a real terminal emulator.
class PtyTerminal {
 public:
  explicit PtyTerminal(int rows = 25) : rows_(rows), vt_(vterm_new(rows, 80)) {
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

  // Every visible cell: character and colours, for comparing whole screens.
  struct CellView {
    std::uint32_t character;
    VTermColor fg, bg;
    bool operator==(const CellView& o) const {
      return character == o.character && vterm_color_is_equal(&fg, &o.fg) &&
             vterm_color_is_equal(&bg, &o.bg);
    }
  };
  std::vector<CellView> cells() {
    std::vector<CellView> all;
    for (int row = 1; row <= rows_; ++row) {
      for (int column = 1; column <= 80; ++column) {
        VTermScreenCell c = cell(row, column);
        all.push_back({c.chars[0], c.fg, c.bg});
      }
    }
    return all;
  }

  // Runs MIDNIGHT as the foreground job of the pseudo-terminal, the way a
  // shell with job control starts it: in a process group of its own, so the
  // terminal's Ctrl-C and Ctrl-Z reach it and a stop really stops it (a group
  // without a parent in its session would have its stops dropped). `onOutput`
  // is called with the job's pid after each piece of output and after every
  // 20 ms of quiet. Returns the job's wait status.
  int run(const std::string& cwd, std::vector<std::string> env,
          const std::function<void(pid_t)>& onOutput, bool interruptIgnored = false) {
    int report[2];
    if (::pipe(report) != 0) return -1;
    winsize size{static_cast<unsigned short>(rows_), 80, 0, 0};
    pid_t shell = ::forkpty(&master_, nullptr, nullptr, &size);
    if (shell == 0) {
      ::close(report[0]);
      // Keys typed are not echoed ("^Z" would land in the windows).
      termios modes{};
      ::tcgetattr(STDIN_FILENO, &modes);
      modes.c_lflag &= ~static_cast<tcflag_t>(ECHO);
      ::tcsetattr(STDIN_FILENO, TCSANOW, &modes);
      pid_t job = ::fork();
      if (job == 0) {
        ::setpgid(0, 0);
        ::signal(SIGTTOU, SIG_IGN);
        ::tcsetpgrp(STDIN_FILENO, ::getpid());
        ::signal(SIGTTOU, SIG_DFL);
        if (interruptIgnored) ::signal(SIGINT, SIG_IGN);  // as for a script's background job
        if (::chdir(cwd.c_str()) != 0) ::_exit(127);
        for (auto& e : env) {
          std::size_t eq = e.find('=');
          ::setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
        }
        ::execl(midnightPath(), "MIDNIGHT", static_cast<char*>(nullptr));
        ::_exit(127);
      }
      ::setpgid(job, job);
      if (::write(report[1], &job, sizeof job) != sizeof job) ::_exit(127);
      int status = 0;
      while (::waitpid(job, &status, 0) < 0 && errno == EINTR) {
      }
      if (WIFSIGNALED(status)) {
        ::signal(WTERMSIG(status), SIG_DFL);
        ::kill(::getpid(), WTERMSIG(status));
      }
      ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 126);
    }
    ::close(report[1]);
    pid_t job = -1;
    if (::read(report[0], &job, sizeof job) != sizeof job) job = -1;
    ::close(report[0]);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    char buffer[8192];
    for (;;) {
      if (std::chrono::steady_clock::now() > deadline) {
        ADD_FAILURE() << "MIDNIGHT did not end";
        if (job > 0) ::kill(job, SIGKILL);
        break;
      }
      pollfd p{master_, POLLIN, 0};
      int ready = ::poll(&p, 1, 20);
      if (ready < 0) break;
      if (ready == 0) {
        if (onOutput && job > 0) onOutput(job);
        continue;
      }
      ssize_t n = ::read(master_, buffer, sizeof buffer);
      if (n <= 0) break;  // EIO once the program has ended
      output.append(buffer, static_cast<std::size_t>(n));
      // Fed up to each escape sequence, so a screen that lasted only between
      // two writes is seen even when both arrive in one read.
      ssize_t from = 0;
      for (ssize_t at = 1; at <= n; ++at) {
        if (at == n || buffer[at] == '\x1b') {
          vterm_input_write(vt_, buffer + from, static_cast<std::size_t>(at - from));
          from = at;
          if (onOutput && job > 0) onOutput(job);
        }
      }
    }
    ::close(master_);
    master_ = -1;
    int status = 0;
    ::waitpid(shell, &status, 0);
    removeFakeTimeState(job);
    return status;
  }

  // What a user types at the terminal (Ctrl-C is "\x03", Ctrl-Z "\x1a").
  void type(const char* keys) {
    ASSERT_EQ(::write(master_, keys, std::strlen(keys)), static_cast<ssize_t>(std::strlen(keys)));
  }

  bool altScreen = false;
  bool cursorVisible = true;
  std::string output;

 private:
  int rows_;
  VTerm* vt_;
  VTermScreen* screen_;
  VTermScreenCallbacks callbacks_{};
  int master_ = -1;
};

// The state letter of a process: 'T' while it is stopped.
char processState(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::size_t close = stat.rfind(") ");
  return close == std::string::npos || close + 2 >= stat.size() ? '?' : stat[close + 2];
}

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
    // The emulator shows the cursor again by itself when the alternate screen
    // is left, so the bytes are checked too: shown after it was last hidden.
    const std::size_t hidden = term.output.rfind("\x1b[?25l");
    const std::size_t shown = term.output.rfind("\x1b[?25h");
    EXPECT_TRUE(shown != std::string::npos && (hidden == std::string::npos || shown > hidden));
  }
  std::string dayFileDate() { return read("dayfile.dat").substr(0, 10); }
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
  EXPECT_EQ(withoutLockFile(snapshot(dir_)), files);
}

TEST_F(MidnightOnATerminal, CtrlCEndsTheRunUnlessTheParentIgnoresIt) {
  struct Case {
    const char* name;
    bool ignored;
  };
  for (const Case c :
       {Case{"SIGINT as found", false}, Case{"SIGINT ignored by the parent", true}}) {
    SCOPED_TRACE(c.name);
    copyFolder(QX_SAMPLE_DIR, dir_);
    const auto files = snapshot(dir_);
    PtyTerminal term;
    bool typed = false;
    int status = term.run(
        dir_, env("2026-12-22 00:05:00", true),
        [&](pid_t) {
          if (!typed && term.text(1, 3, 16) == "QuorvaneExchange") {
            typed = true;
            term.type("\x03");
          }
        },
        c.ignored);
    ASSERT_TRUE(typed);
    if (c.ignored) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
      EXPECT_EQ(dayFileDate(), "12-22-2026");  // the update was made and written
    } else {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
      EXPECT_EQ(withoutLockFile(snapshot(dir_)), files);
    }
    expectRestored(term);
  }
}

TEST_F(MidnightOnATerminal, CtrlZGivesTheTerminalBackAndContinuingRepaintsIt) {
  PtyTerminal term;
  // Stopped twice: after fg the second Ctrl-Z must give the terminal back too.
  enum { Drawing, Stopping, Continued, Repainted } phase = Drawing;
  int stops = 0;
  std::vector<PtyTerminal::CellView> beforeStop;
  std::size_t typedAt = 0;
  int status = term.run(dir_, env("2026-12-22 00:05:00", true), [&](pid_t job) {
    switch (phase) {
      case Drawing:
        // Stopped while the stock phase draws its names over the title window.
        if (term.text(9, 10, 27) == "[Reading Stock Information]") {
          typedAt = term.output.size();
          term.type("\x1a");
          phase = Stopping;
        }
        break;
      case Stopping:
        if (term.altScreen) {
          beforeStop = term.cells();  // the last screen shown before the stop
        } else if (processState(job) == 'T') {
          // Stopped with the main screen back: cursor shown, colours reset,
          // and nothing written after the restore sequence.
          EXPECT_TRUE(term.cursorVisible);
          EXPECT_TRUE(term.penIsDefault());
          const std::string restore = terminalRestoreSequence();
          EXPECT_NE(restore.find("\x1b[?25h"), std::string::npos);
          ASSERT_GE(term.output.size(), typedAt + restore.size());
          EXPECT_EQ(term.output.substr(term.output.size() - restore.size()), restore);
          ++stops;
          ::kill(job, SIGCONT);  // as the shell's fg does
          phase = Continued;
        }
        break;
      case Continued:
        if (term.altScreen && !term.cursorVisible && term.cells() == beforeStop) phase = Repainted;
        break;
      case Repainted:
        // Once the run has drawn on after the first repaint, the second stop.
        if (stops == 1 && term.altScreen && term.cells() != beforeStop) {
          typedAt = term.output.size();
          term.type("\x1a");
          phase = Stopping;
        }
        break;
    }
  });
  EXPECT_EQ(phase, Repainted);
  EXPECT_EQ(stops, 2);
  ASSERT_FALSE(beforeStop.empty());
  EXPECT_EQ(beforeStop[0].character, 0x2554u);  // the title window's corner was part of it
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(dayFileDate(), "12-22-2026");
  expectRestored(term);
}

// A terminal is not left blank while another run holds the folder.
TEST_F(MidnightOnATerminal, WaitingForTheFolderIsShown) {
  // Another run, in a process of its own, holds the folder for a second.
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t other = ::fork();
  if (other == 0) {
    const int held = ::open(dir_.c_str(), O_RDONLY | O_DIRECTORY);
    if (held < 0 || ::flock(held, LOCK_EX) != 0) ::_exit(1);
    if (::write(ready[1], "x", 1) != 1) ::_exit(1);
    ::usleep(1000000);
    ::_exit(0);
  }
  ::close(ready[1]);
  char x;
  ASSERT_EQ(::read(ready[0], &x, 1), 1);
  ::close(ready[0]);
  PtyTerminal term;
  bool shown = false;
  int status = term.run(dir_, env("2026-12-22 00:05:00", false), [&](pid_t) {
    if (term.altScreen &&
        term.text(12, 13, 54) == "Waiting for another MIDNIGHT or TALLYGEN run to end...") {
      shown = true;
    }
  });
  int otherStatus = 0;
  ::waitpid(other, &otherStatus, 0);
  EXPECT_TRUE(shown);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(dayFileDate(), "12-22-2026");
  expectRestored(term);
}

// On a terminal of 24 rows the 25-row screen is cut, not scrolled or
// overwritten: the title window stays where it belongs, and its bottom edge
// (row 25) never lands on row 24.
TEST_F(MidnightOnATerminal, ATerminalOfFewerRowsIsNeverScrolled) {
  PtyTerminal term(24);
  bool sawStatus = false, titleKept = false;
  int status = term.run(dir_, env("2026-12-22 00:05:00", false), [&](pid_t) {
    // The last status in its place, and the title window still in its own.
    if (!sawStatus && term.altScreen && term.text(15, 20, 20) == "Recording changes...") {
      sawStatus = true;
      titleKept = term.text(1, 2, 45) == "[QuorvaneExchange - Daily Maintenance Module]" &&
                  term.cell(24, 1).chars[0] == 0x2551u;  // the window's side, not its edge
    }
  });
  EXPECT_TRUE(sawStatus) << "the last status was not seen in its place: the screen scrolled?";
  EXPECT_TRUE(titleKept) << "the screen scrolled";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  expectRestored(term);
}

}  // namespace
}  // namespace qx::test
