#pragma once
// The POSIX console session: a terminal written with the screen difference's
// escape sequences, and the signals that must give it back.

#include <optional>

#include "screen/presenter.h"

namespace qx {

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
