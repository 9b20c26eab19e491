#pragma once
// Where a run shows its text screen: a real terminal or console (the
// platform's console session), or nowhere at all when standard output is not
// one.

#include "screen/text_screen.h"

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

}  // namespace qx
