#include "window/terminal_presenter.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <ctime>

#include "window/cp437.h"

namespace qx {

namespace {

// Alternate screen, cursor hidden, no line wrap (a screen wider than the
// terminal is clipped, not wrapped), home and clear.
constexpr char kEnter[] = "\x1b[?1049h\x1b[?25l\x1b[?7l\x1b[0m\x1b[H\x1b[2J";
constexpr char kRestore[] = "\x1b[0m\x1b[?7h\x1b[?25h\x1b[?1049l";

volatile std::sig_atomic_t gTerminalFd = -1;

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

extern "C" void restoreOnSignal(int signal) {
  int fd = gTerminalFd;
  if (fd >= 0) writeAll(fd, kRestore, sizeof kRestore - 1);
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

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
  const int fg = attribute & 15;
  const int bg = (attribute >> 4) & 7;
  std::string s = "\x1b[0;";
  s += std::to_string((fg & 8 ? 90 : 30) + ansiColour(fg & 7));
  s += ";" + std::to_string(40 + ansiColour(bg));
  if (attribute & 128) s += ";5";
  return s + "m";
}

std::string screenDifference(const std::optional<TextScreen>& before, const TextScreen& after,
                             int rows, int columns) {
  std::string out;
  int current = -1;  // attribute the terminal is set to; unknown at first
  int cursorRow = 0, cursorColumn = 0;
  for (int row = 1; row <= std::min(rows, kScreenRows); ++row) {
    for (int column = 1; column <= std::min(columns, kScreenColumns); ++column) {
      const Cell& cell = after.at(row, column);
      if (before && before->at(row, column) == cell) continue;
      if (row != cursorRow || column != cursorColumn) {
        out += "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
      }
      if (cell.attribute != current) {
        out += sgrFor(cell.attribute);
        current = cell.attribute;
      }
      appendUtf8(out, cp437ToUnicode(cell.character));
      cursorRow = row;
      cursorColumn = column + 1;  // at the last column the cursor stays put
      if (cursorColumn > std::min(columns, kScreenColumns)) cursorRow = 0;
    }
  }
  return out;
}

std::string terminalEnterSequence() {
  return kEnter;
}

TerminalPresenter::TerminalPresenter(int fd, bool pacing) : fd_(fd), pacing_(pacing) {
  writeAll(fd_, kEnter, sizeof kEnter - 1);
  active_ = true;
  gTerminalFd = fd_;
  for (int s : kSignals) std::signal(s, restoreOnSignal);
}

TerminalPresenter::~TerminalPresenter() {
  restore();
}

void TerminalPresenter::restore() {
  if (!active_) return;
  active_ = false;
  writeAll(fd_, kRestore, sizeof kRestore - 1);
  gTerminalFd = -1;
  for (int s : kSignals) std::signal(s, SIG_DFL);
}

void TerminalPresenter::show(const TextScreen& screen) {
  if (!active_) return;
  int rows, columns;
  terminalSize(fd_, rows, columns);
  std::string bytes = screenDifference(shown_, screen, rows, columns);
  if (!bytes.empty()) writeAll(fd_, bytes.data(), bytes.size());
  shown_ = screen;
}

void TerminalPresenter::pause(int milliseconds) {
  if (!active_ || !pacing_ || milliseconds <= 0) return;
  timespec t{milliseconds / 1000, (milliseconds % 1000) * 1000000L};
  while (::nanosleep(&t, &t) != 0 && errno == EINTR) {
  }
}

}  // namespace qx
