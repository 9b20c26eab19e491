// The console session on Windows: MIDNIGHT's screen is written as cells into
// a screen buffer of its own with the console's cell interface, which every
// Windows console has, old and new. A cell's attribute byte is the PC's
// attribute byte (blue 1, green 2, red 4, bright 8, the same four bits for the
// background), so it is written as it is; bit 7, blinking on a PC, shows as a
// bright background. The console's own buffer, cursor and colours are given
// back on every way out; Ctrl-C, Ctrl-Break and closing the window give them
// back from the control handler and end the run with STATUS_CONTROL_C_EXIT.

#include <windows.h>

#include <algorithm>
#include <vector>

#include "platform/console.h"
#include "platform/platform.h"
#include "screen/cp437.h"

namespace qx {

namespace {

// What the control handler, which runs on a thread of its own, shares with
// the presenter; changed only under the lock.
struct ConsoleState {
  CRITICAL_SECTION lock;
  HANDLE original = INVALID_HANDLE_VALUE;
  HANDLE ours = INVALID_HANDLE_VALUE;
  CONSOLE_CURSOR_INFO originalCursor{};
  WORD originalAttributes = 7;
  bool active = false;
  ConsoleState() { InitializeCriticalSection(&lock); }
};

ConsoleState& state() {
  static ConsoleState s;
  return s;
}

class Held {
 public:
  Held() { EnterCriticalSection(&state().lock); }
  ~Held() { LeaveCriticalSection(&state().lock); }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
};

// With the lock held.
void giveConsoleBack() {
  ConsoleState& s = state();
  if (!s.active) return;
  s.active = false;
  SetConsoleActiveScreenBuffer(s.original);
  SetConsoleCursorInfo(s.original, &s.originalCursor);
  SetConsoleTextAttribute(s.original, s.originalAttributes);
  CloseHandle(s.ours);
  CloseHandle(s.original);
  s.ours = s.original = INVALID_HANDLE_VALUE;
}

BOOL WINAPI onControl(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      break;
    default:
      return FALSE;
  }
  EnterCriticalSection(&state().lock);
  if (!state().active) {
    LeaveCriticalSection(&state().lock);
    return FALSE;  // already given back: the system ends the run as usual
  }
  giveConsoleBack();
  // Ended at once, the lock still held so no drawing follows, as an
  // interrupt ends a program: the files are whole, since every one is
  // replaced in one step, and the next run clears what this one left.
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(STATUS_CONTROL_C_EXIT));
  return TRUE;
}

class ConsolePresenter : public ScreenPresenter {
 public:
  explicit ConsolePresenter(bool pacing) : pacing_(pacing) {
    Held held;
    ConsoleState& s = state();
    // The buffer the console shows now, by a handle of its own: the handle of
    // standard output may stand for whichever buffer is active (so under
    // wine), and would not bring this one back.
    s.original =
        CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    if (s.original == INVALID_HANDLE_VALUE) return;
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(s.original, &info)) {
      CloseHandle(s.original);
      s.original = INVALID_HANDLE_VALUE;
      return;
    }
    s.originalAttributes = info.wAttributes;
    if (!GetConsoleCursorInfo(s.original, &s.originalCursor)) s.originalCursor = {25, TRUE};
    s.ours =
        CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, CONSOLE_TEXTMODE_BUFFER, nullptr);
    if (s.ours == INVALID_HANDLE_VALUE) {
      CloseHandle(s.original);
      s.original = INVALID_HANDLE_VALUE;
      return;
    }
    // As large as the window, so nothing scrolls; the screen is clipped to it.
    const SHORT columns = static_cast<SHORT>(info.srWindow.Right - info.srWindow.Left + 1);
    const SHORT rows = static_cast<SHORT>(info.srWindow.Bottom - info.srWindow.Top + 1);
    SetConsoleScreenBufferSize(s.ours, COORD{columns, rows});
    if (!SetConsoleActiveScreenBuffer(s.ours)) {
      CloseHandle(s.ours);
      CloseHandle(s.original);
      s.ours = s.original = INVALID_HANDLE_VALUE;
      return;
    }
    // No cursor on MIDNIGHT's screen.
    CONSOLE_CURSOR_INFO hidden{s.originalCursor.dwSize, FALSE};
    SetConsoleCursorInfo(s.ours, &hidden);
    s.active = true;
    SetConsoleCtrlHandler(onControl, TRUE);
  }

  ~ConsolePresenter() override { restore(); }
  ConsolePresenter(const ConsolePresenter&) = delete;
  ConsolePresenter& operator=(const ConsolePresenter&) = delete;

  void show(const TextScreen& screen) override {
    Held held;
    ConsoleState& s = state();
    if (!s.active) return;
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(s.ours, &info)) return;
    const int rows = std::min<int>(kScreenRows, info.srWindow.Bottom - info.srWindow.Top + 1);
    const int columns = std::min<int>(kScreenColumns, info.srWindow.Right - info.srWindow.Left + 1);
    // Only the rows from the first changed one to the last.
    int first = 1, last = rows;
    if (shown_) {
      auto rowSame = [&](int row) {
        for (int column = 1; column <= columns; ++column) {
          if (!(shown_->at(row, column) == screen.at(row, column))) return false;
        }
        return true;
      };
      while (first <= last && rowSame(first)) ++first;
      while (last >= first && rowSame(last)) --last;
    }
    shown_ = screen;
    if (first > last || columns <= 0) return;
    std::vector<CHAR_INFO> cells;
    cells.reserve(static_cast<std::size_t>((last - first + 1) * columns));
    for (int row = first; row <= last; ++row) {
      for (int column = 1; column <= columns; ++column) {
        const Cell& cell = screen.at(row, column);
        CHAR_INFO c;
        c.Char.UnicodeChar = static_cast<WCHAR>(cp437ToUnicode(cell.character));
        c.Attributes = cell.attribute;
        cells.push_back(c);
      }
    }
    SMALL_RECT area{static_cast<SHORT>(info.srWindow.Left),
                    static_cast<SHORT>(info.srWindow.Top + first - 1),
                    static_cast<SHORT>(info.srWindow.Left + columns - 1),
                    static_cast<SHORT>(info.srWindow.Top + last - 1)};
    WriteConsoleOutputW(s.ours, cells.data(),
                        COORD{static_cast<SHORT>(columns), static_cast<SHORT>(last - first + 1)},
                        COORD{0, 0}, &area);
  }

  void pause(int milliseconds) override {
    if (pacing_ && state().active) platform::sleepMillis(milliseconds);
  }

  void restore() {
    {
      Held held;
      giveConsoleBack();
    }
    SetConsoleCtrlHandler(onControl, FALSE);
  }

 private:
  bool pacing_;
  std::optional<TextScreen> shown_;
};

}  // namespace

namespace platform {

std::unique_ptr<ScreenPresenter> takeConsole(bool pacing) {
  return std::make_unique<ConsolePresenter>(pacing);
}

}  // namespace platform

}  // namespace qx
