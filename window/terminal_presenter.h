#pragma once
// Shows the text screen: on a real terminal in its alternate screen with the
// PC colours and CP437 characters, writing only the cells that changed; or
// nowhere at all when standard output is not a terminal.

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

// What the terminal is given on entry: alternate screen, cursor hidden, no
// line wrap, cleared.
std::string terminalEnterSequence();

// What gives it back: default colours, line wrap, cursor shown, main screen.
std::string terminalRestoreSequence();

// The MIDNIGHT_PACING setting: "off", "0", "no" or "false", in any letter
// case, turns the pauses off; anything else, or no setting (null), keeps them.
bool pacingWanted(const char* setting);

// One terminal at a time. While it is taken, SIGINT, SIGTERM, SIGHUP and
// SIGQUIT give it back and then act as they did before; SIGTSTP gives it back
// and stops; SIGCONT takes it again and repaints the last screen shown. A
// signal the caller ignored stays ignored. Giving the terminal back restores
// the dispositions it found.
class TerminalPresenter : public ScreenPresenter {
 public:
  // Takes over the terminal on `fd`; `pacing` false makes every pause empty.
  TerminalPresenter(int fd, bool pacing);
  ~TerminalPresenter() override;
  TerminalPresenter(const TerminalPresenter&) = delete;
  TerminalPresenter& operator=(const TerminalPresenter&) = delete;

  void show(const TextScreen& screen) override;
  void pause(int milliseconds) override;
  // Gives the terminal back (also done by the destructor).
  void restore();

 private:
  int fd_;
  bool pacing_;
  bool active_ = false;
  std::optional<TextScreen> shown_;
};

}  // namespace qx
