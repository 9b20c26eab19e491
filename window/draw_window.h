#pragma once
// Framed windows in five border styles, grown out of their centre, with an
// optional title set into the top border and a shadow below and to the left.

#include <string>

#include "screen/pc_colour.h"
#include "screen/text_screen.h"

namespace qx {

// Border styles; any other value is drawn, and stored back, as kNoFrame.
enum FrameStyle : int {
  kNoFrame = 0,           // blanks where the border would be
  kSingleFrame = 1,       // single lines
  kDoubleFrame = 2,       // double lines
  kDoubleSidesFrame = 3,  // double sides, single top and bottom
  kDoubleTopFrame = 4,    // single sides, double top and bottom
};

// How the window appears (explode).
enum Growth : int {
  kDrawAtOnce = 0,       // any value but kGrowFromCentre does the same
  kGrowFromCentre = -1,  // widened 3 columns and 1 row a side per drawing
};

// The shadow kinds; a value above 0 is a shadow of shade bytes drawn in the
// attribute byte that the value itself is.
enum ShadowKind : int {
  kNoShadow = 0,
  kBlackShadow = -1,  // the cells keep their characters, in black on black
  kGreyShadow = -2,   // the same in dark grey on black
};

// The title in the frame's colours rather than a colour of its own.
inline constexpr int kTitleInFrameColours = -1;
// Writes the cells without waiting for the display retrace (any value but 0).
inline constexpr int kFastWrite = -1;

struct WindowSpec {
  int top = 1, left = 1, bottom = 1, right = 1;  // the interior, 1-based
  int frameStyle = kNoFrame;
  int foreground = kLightGrey, background = kBlack;  // 16 to 31 blink
  int explode = kDrawAtOnce;
  int shadow = kNoShadow;
  int titleColor = kTitleInFrameColours;
  std::string title{};
  int page = 0;
  int fastWrite = 1;
};

// Draws the window; each drawing of a growing window goes to `onDrawing`.
// Afterwards `title` is empty and `explode` and `shadow` are 0 (one-shot
// settings); a frame style outside 0-4 is stored back as 0.
void drawWindow(TextScreen& screen, WindowSpec& spec, const FrameSink& onDrawing = {});

}  // namespace qx
