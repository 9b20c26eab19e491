#pragma once
// The title window and a phase window as MIDNIGHT draws them, for the tests
// of the window kit and of the terminal.

#include <string>

#include "window/draw_window.h"

namespace qx::test {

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

}  // namespace qx::test
