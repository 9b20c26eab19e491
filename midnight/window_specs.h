#pragma once
// MIDNIGHT's windows: double frames grown from the centre with a grey shadow
// and a light cyan title. First the title window over the whole screen, then
// one phase window per file, all in one place, each drawn over the one before.

#include <string>

#include "window/draw_window.h"

namespace qx {

inline WindowSpec titleWindow() {
  return {.top = 2,
          .left = 2,
          .bottom = 24,
          .right = 77,
          .frameStyle = kDoubleFrame,
          .foreground = kWhite,
          .background = kBlue,
          .explode = kGrowFromCentre,
          .shadow = kGreyShadow,
          .titleColor = kLightCyan,
          .title = "QuorvaneExchange - Daily Maintenance Module",
          .page = 0,
          .fastWrite = kFastWrite};
}

inline WindowSpec phaseWindow(PcColour background, std::string title) {
  return {.top = 10,
          .left = 10,
          .bottom = 20,
          .right = 70,
          .frameStyle = kDoubleFrame,
          .foreground = kLightCyan,
          .background = background,
          .explode = kGrowFromCentre,
          .shadow = kGreyShadow,
          .titleColor = kLightCyan,
          .title = std::move(title),
          .page = 0,
          .fastWrite = kFastWrite};
}

}  // namespace qx
