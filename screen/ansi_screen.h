#pragma once
// The text screen on an ANSI terminal: the PC colours as colour sequences,
// CP437 as UTF-8, and the bytes that turn one screen into another, writing
// only the cells that changed.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "screen/text_screen.h"

namespace qx {

// PC colour number (0-7) as the ANSI colour number: bits 0 and 2 swap.
int ansiColour(int pcColour);

// How a select-graphic-rendition sequence says an attribute byte. The screen
// says all of it and leans on nothing the terminal holds; a bulletin says
// what changes, leaning on the brightness and background in force.
enum class SgrForm {
  Whole,       // 0, foreground 0-7 as 30-37, 8-15 as 90-97, background as 40-47,
               // bit 7 as 5: «0;97;44;5»
  Reset,       // 0, then 1 for a bright foreground, the foreground unless grey,
               // the background unless black, 5 for blink: «0», «0;35», «0;31;47»
  Bright,      // 1 and the foreground: «1;34»
  Foreground,  // the foreground alone: «35»
};

// The sequence for an attribute byte, in the given form.
std::string sgrFor(std::uint8_t attribute, SgrForm form = SgrForm::Whole);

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

}  // namespace qx
