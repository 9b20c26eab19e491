#include "window/terminal_presenter.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>

#include "window/cp437.h"

namespace qx {

namespace {

// Alternate screen, cursor hidden, no line wrap (a screen wider than the
// terminal is clipped, not wrapped), home and clear.
constexpr char kEnter[] = "\x1b[?1049h\x1b[?25l\x1b[?7l\x1b[0m\x1b[H\x1b[2J";
constexpr char kRestore[] = "\x1b[0m\x1b[?7h\x1b[?25h\x1b[?1049l";

// The bytes of a screen difference go into a std::string, or in a signal
// handler, where nothing may allocate, into this fixed buffer.
class FixedBytes {
 public:
  FixedBytes(char* data, std::size_t capacity) : data_(data), capacity_(capacity) {}
  void append(const char* bytes, std::size_t count) {
    count = std::min(count, capacity_ - size_);
    std::memcpy(data_ + size_, bytes, count);
    size_ += count;
  }
  const char* data() const { return data_; }
  std::size_t size() const { return size_; }

 private:
  char* data_;
  std::size_t capacity_;
  std::size_t size_ = 0;
};

template <typename Out>
void appendText(Out& out, const char* text) {
  out.append(text, std::strlen(text));
}

template <typename Out>
void appendNumber(Out& out, int value) {
  char digits[12];
  int n = sizeof digits;
  do {
    digits[--n] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0 && n > 0);
  out.append(digits + n, sizeof digits - static_cast<std::size_t>(n));
}

template <typename Out>
void appendSgr(Out& out, std::uint8_t attribute) {
  const int fg = attribute & 15;
  const int bg = (attribute >> 4) & 7;
  appendText(out, "\x1b[0;");
  appendNumber(out, (fg & 8 ? 90 : 30) + ansiColour(fg & 7));
  appendText(out, ";");
  appendNumber(out, 40 + ansiColour(bg));
  if (attribute & 128) appendText(out, ";5");
  appendText(out, "m");
}

template <typename Out>
void appendDifference(Out& out, const TextScreen* before, const TextScreen& after, int rows,
                      int columns) {
  int current = -1;  // attribute the terminal is set to; unknown at first
  int cursorRow = 0, cursorColumn = 0;
  for (int row = 1; row <= std::min(rows, kScreenRows); ++row) {
    for (int column = 1; column <= std::min(columns, kScreenColumns); ++column) {
      const Cell& cell = after.at(row, column);
      if (before && before->at(row, column) == cell) continue;
      if (row != cursorRow || column != cursorColumn) {
        appendText(out, "\x1b[");
        appendNumber(out, row);
        appendText(out, ";");
        appendNumber(out, column);
        appendText(out, "H");
      }
      if (cell.attribute != current) {
        appendSgr(out, cell.attribute);
        current = cell.attribute;
      }
      char utf8[4];
      out.append(utf8, static_cast<std::size_t>(encodeUtf8(cp437ToUnicode(cell.character), utf8)));
      cursorRow = row;
      cursorColumn = column + 1;  // at the last column the cursor stays put
      if (cursorColumn > std::min(columns, kScreenColumns)) cursorRow = 0;
    }
  }
}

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
// A whole screen: a cursor move per row, at most a colour and a 3-byte
// character per cell.
constexpr std::size_t kPaintCapacity = kScreenRows * 8 + kScreenCells * (12 + 3);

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
  char paint[kPaintCapacity];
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
  if (fd >= 0) writeAll(fd, kRestore, sizeof kRestore - 1);
}

// Enters the terminal again and repaints the last screen shown; the next show
// repaints everything too, in case the terminal changed meanwhile.
void takeTerminalAgain() {
  const int fd = gTerminal.fd;
  if (fd < 0) return;
  writeAll(fd, kEnter, sizeof kEnter - 1);
  if (gTerminal.haveScreen) {
    FixedBytes out(gTerminal.paint, sizeof gTerminal.paint);
    appendDifference(out, nullptr, gTerminal.screen, gTerminal.rows, gTerminal.columns);
    writeAll(fd, out.data(), out.size());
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

int ansiColour(int pc) {
  return (pc & 2) | ((pc & 1) << 2) | ((pc & 4) >> 2);
}

std::string sgrFor(std::uint8_t attribute) {
  std::string s;
  appendSgr(s, attribute);
  return s;
}

std::string screenDifference(const std::optional<TextScreen>& before, const TextScreen& after,
                             int rows, int columns) {
  std::string out;
  appendDifference(out, before ? &*before : nullptr, after, rows, columns);
  return out;
}

std::string terminalEnterSequence() {
  return kEnter;
}

std::string terminalRestoreSequence() {
  return kRestore;
}

bool pacingWanted(const char* setting) {
  if (!setting) return true;
  std::string word(setting);
  for (char& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return !(word == "off" || word == "0" || word == "no" || word == "false");
}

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
  writeAll(fd_, kEnter, sizeof kEnter - 1);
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
  writeAll(fd_, kRestore, sizeof kRestore - 1);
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
  timespec t{milliseconds / 1000, (milliseconds % 1000) * 1000000L};
  while (::nanosleep(&t, &t) != 0 && errno == EINTR) {
  }
}

}  // namespace qx
