// The console session on POSIX: the terminal on standard output, written
// with escape sequences, given back by the handlers of the terminating and
// stopping signals.

#include "platform/posix_console.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>

#include "platform/console.h"
#include "platform/platform.h"
#include "screen/ansi_screen.h"

namespace qx {

namespace {

void writeAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

// What the signal handlers know of the terminal. The presenter changes it
// only with these signals blocked.
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGCONT};
constexpr std::size_t kSignalCount = sizeof kSignals / sizeof kSignals[0];

struct TerminalSignals {
  volatile std::sig_atomic_t fd = -1;  // the terminal while it is taken
  volatile std::sig_atomic_t repaintDue = 0;
  volatile std::sig_atomic_t continueCaught = 0;
  bool haveScreen = false;  // the screen last shown, as shown
  TextScreen screen;
  int rows = kScreenRows, columns = kScreenColumns;
  struct sigaction ours {};
  struct sigaction previous[kSignalCount] {};
  bool installed[kSignalCount]{};
  char paint[kFullPaintBytes];
};

TerminalSignals gTerminal;

std::size_t slotOf(int signal) {
  for (std::size_t i = 0; i < kSignalCount; ++i) {
    if (kSignals[i] == signal) return i;
  }
  return 0;
}

void setBlocked(int how, int signal) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  sigprocmask(how, &set, nullptr);
}

void blockTerminalSignals(sigset_t& old) {
  sigset_t set;
  sigemptyset(&set);
  for (int s : kSignals) sigaddset(&set, s);
  sigprocmask(SIG_BLOCK, &set, &old);
}

void giveTerminalBack() {
  const int fd = gTerminal.fd;
  if (fd >= 0) writeAll(fd, kTerminalRestore, sizeof kTerminalRestore - 1);
}

// Enters the terminal again and repaints the last screen shown; the next show
// repaints everything too, in case the terminal changed meanwhile.
void takeTerminalAgain() {
  const int fd = gTerminal.fd;
  if (fd < 0) return;
  writeAll(fd, kTerminalEnter, sizeof kTerminalEnter - 1);
  if (gTerminal.haveScreen) {
    const std::size_t size =
        screenDifferenceInto(gTerminal.paint, sizeof gTerminal.paint, nullptr, gTerminal.screen,
                             gTerminal.rows, gTerminal.columns);
    writeAll(fd, gTerminal.paint, size);
  }
  gTerminal.repaintDue = 1;
}

void stopWithTerminalGivenBack() {
  giveTerminalBack();
  struct sigaction stop {};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  sigaction(SIGTSTP, &stop, nullptr);
  setBlocked(SIG_UNBLOCK, SIGTSTP);
  std::raise(SIGTSTP);  // the process stops here until it is continued
  platform::noteResumed();
  setBlocked(SIG_BLOCK, SIGTSTP);
  sigaction(SIGTSTP, &gTerminal.ours, nullptr);
  // A caught SIGCONT waits behind this handler and takes the terminal when it
  // runs. Without one (ignored, or no stop: an orphaned process group drops
  // it) the terminal is taken here.
  sigset_t pending;
  sigemptyset(&pending);
  sigpending(&pending);
  if (!(gTerminal.continueCaught && sigismember(&pending, SIGCONT))) takeTerminalAgain();
}

void endWithTerminalGivenBack(int signal) {
  giveTerminalBack();
  const std::size_t slot = slotOf(signal);
  sigaction(signal, &gTerminal.previous[slot], nullptr);
  setBlocked(SIG_UNBLOCK, signal);
  std::raise(signal);
  // Only a handler of the caller's that returns comes back here: the run goes on.
  setBlocked(SIG_BLOCK, signal);
  sigaction(signal, &gTerminal.ours, nullptr);
  takeTerminalAgain();
}

extern "C" void onTerminalSignal(int signal) {
  const int savedErrno = errno;
  if (signal == SIGTSTP) {
    stopWithTerminalGivenBack();
  } else if (signal == SIGCONT) {
    platform::noteResumed();
    takeTerminalAgain();
  } else {
    endWithTerminalGivenBack(signal);
  }
  errno = savedErrno;
}

bool ignored(const struct sigaction& action) {
  return !(action.sa_flags & SA_SIGINFO) && action.sa_handler == SIG_IGN;
}

void terminalSize(int fd, int& rows, int& columns) {
  winsize ws{};
  rows = kScreenRows;
  columns = kScreenColumns;
  if (::ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
    rows = std::min<int>(rows, ws.ws_row);
    columns = std::min<int>(columns, ws.ws_col);
  }
}

}  // namespace

TerminalPresenter::TerminalPresenter(int fd, bool pacing) : fd_(fd), pacing_(pacing) {
  // Nothing is delivered until the handlers, the state and the terminal agree.
  sigset_t old;
  blockTerminalSignals(old);
  gTerminal.ours = {};
  gTerminal.ours.sa_handler = onTerminalSignal;
  gTerminal.ours.sa_flags = SA_RESTART;
  sigemptyset(&gTerminal.ours.sa_mask);
  for (int s : kSignals) sigaddset(&gTerminal.ours.sa_mask, s);
  for (std::size_t i = 0; i < kSignalCount; ++i) {
    sigaction(kSignals[i], nullptr, &gTerminal.previous[i]);
    // A signal the caller ignores (a background job's SIGINT) stays ignored.
    gTerminal.installed[i] = !ignored(gTerminal.previous[i]);
    if (gTerminal.installed[i]) sigaction(kSignals[i], &gTerminal.ours, nullptr);
  }
  gTerminal.continueCaught = gTerminal.installed[slotOf(SIGCONT)];
  gTerminal.haveScreen = false;
  gTerminal.repaintDue = 0;
  gTerminal.fd = fd_;
  writeAll(fd_, kTerminalEnter, sizeof kTerminalEnter - 1);
  active_ = true;
  sigprocmask(SIG_SETMASK, &old, nullptr);
}

TerminalPresenter::~TerminalPresenter() {
  restore();
}

void TerminalPresenter::restore() {
  if (!active_) return;
  active_ = false;
  sigset_t old;
  blockTerminalSignals(old);
  writeAll(fd_, kTerminalRestore, sizeof kTerminalRestore - 1);
  gTerminal.fd = -1;
  gTerminal.haveScreen = false;
  for (std::size_t i = 0; i < kSignalCount; ++i) {
    if (gTerminal.installed[i]) sigaction(kSignals[i], &gTerminal.previous[i], nullptr);
    gTerminal.installed[i] = false;
  }
  // A signal that came meanwhile now acts as it did before the terminal was taken.
  sigprocmask(SIG_SETMASK, &old, nullptr);
}

void TerminalPresenter::show(const TextScreen& screen) {
  if (!active_) return;
  // A signal waits until the screen is written and recorded, so a repaint
  // shows exactly what the terminal had and never half a sequence.
  sigset_t old;
  blockTerminalSignals(old);
  if (gTerminal.repaintDue) {
    gTerminal.repaintDue = 0;
    shown_.reset();
  }
  int rows, columns;
  terminalSize(fd_, rows, columns);
  std::string bytes = screenDifference(shown_, screen, rows, columns);
  if (!bytes.empty()) writeAll(fd_, bytes.data(), bytes.size());
  shown_ = screen;
  gTerminal.screen = screen;
  gTerminal.rows = rows;
  gTerminal.columns = columns;
  gTerminal.haveScreen = true;
  sigprocmask(SIG_SETMASK, &old, nullptr);
}

void TerminalPresenter::pause(int milliseconds) {
  if (!active_ || !pacing_ || milliseconds <= 0) return;
  platform::sleepMillis(milliseconds);
}

namespace platform {

std::unique_ptr<ScreenPresenter> takeConsole(bool pacing) {
  return std::make_unique<TerminalPresenter>(STDOUT_FILENO, pacing);
}

}  // namespace platform

}  // namespace qx
