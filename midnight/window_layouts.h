#pragma once
// MIDNIGHT's windows: double frames grown from the centre with a grey shadow
// and a light cyan title. First the title window over the whole screen, then
// one phase window per file, all in one place, each drawn over the one before.

#include <string>
#include <utility>

#include "window/draw_window.h"

namespace qx {

// Every MIDNIGHT window has the same style; only its place, colours and
// title differ.
inline WindowSpec midnightWindow(int top, int left, int bottom, int right, PcColour foreground,
                                 PcColour background, std::string title) {
  return {.top = top,
          .left = left,
          .bottom = bottom,
          .right = right,
          .frameStyle = kDoubleFrame,
          .foreground = foreground,
          .background = background,
          .explode = kGrowFromCentre,
          .shadow = kGreyShadow,
          .titleColor = kLightCyan,
          .title = std::move(title),
          .page = 0,
          .fastWrite = kFastWrite};
}

inline WindowSpec titleWindow() {
  return midnightWindow(2, 2, 24, 77, kWhite, kBlue, "QuorvaneExchange - Daily Maintenance Module");
}

inline WindowSpec phaseWindow(PcColour background, std::string title) {
  return midnightWindow(10, 10, 20, 70, kLightCyan, background, std::move(title));
}

}  // namespace qx
