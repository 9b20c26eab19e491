#pragma once
// Shows the text screen: on a real terminal in its alternate screen with the
// PC colours and CP437 characters, writing only the cells that changed; or
// nowhere at all when standard output is not a terminal. The escape
// sequences are made here; the terminal itself is taken by the platform's
// console session.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "window/text_screen.h"

namespace qx {

class ScreenPresenter {
 public:
  virtual ~ScreenPresenter() = default;
  virtual void show(const TextScreen& screen) = 0;
  // A pause that gives a drawing time to be seen; nothing when not shown.
  virtual void pause(int milliseconds) = 0;
  // Whether anything is shown at all; a run need not build screens nobody sees.
  virtual bool visible() const { return true; }
};

class NullPresenter : public ScreenPresenter {
 public:
  void show(const TextScreen&) override {}
  void pause(int) override {}
  bool visible() const override { return false; }
};

// PC colour number (0-7) as the ANSI colour number: bits 0 and 2 swap.
int ansiColour(int pcColour);

// The select-graphic-rendition sequence for an attribute byte:
// foreground 0-7 as 30-37, 8-15 as 90-97, background as 40-47, bit 7 as blink.
std::string sgrFor(std::uint8_t attribute);

// The bytes that turn a terminal showing `before` (nothing known when empty)
// into one showing `after`, within the first `rows` x `columns` cells.
std::string screenDifference(const std::optional<TextScreen>& before, const TextScreen& after,
                             int rows = kScreenRows, int columns = kScreenColumns);

// The same bytes into `out` (at most `capacity`; the count is returned),
// allocating nothing, so a signal handler may repaint with it.
inline constexpr std::size_t kFullPaintBytes = kScreenRows * 8 + kScreenCells * (12 + 3);
std::size_t screenDifferenceInto(char* out, std::size_t capacity, const TextScreen* before,
                                 const TextScreen& after, int rows, int columns);

// What the terminal is given on entry: alternate screen, cursor hidden, no
// line wrap (a screen wider than the terminal is clipped, not wrapped), home
// and clear.
inline constexpr char kTerminalEnter[] = "\x1b[?1049h\x1b[?25l\x1b[?7l\x1b[0m\x1b[H\x1b[2J";
std::string terminalEnterSequence();

// What gives it back: default colours, line wrap, cursor shown, main screen.
inline constexpr char kTerminalRestore[] = "\x1b[0m\x1b[?7h\x1b[?25h\x1b[?1049l";
std::string terminalRestoreSequence();

// The MIDNIGHT_PACING setting: "off", "0", "no" or "false", in any letter
// case, turns the pauses off; anything else, or no setting (null), keeps them.
bool pacingWanted(const char* setting);

}  // namespace qx
