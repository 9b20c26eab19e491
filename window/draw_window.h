#pragma once
// Framed windows in five border styles, grown out of their centre, with an
// optional title set into the top border and a shadow below and to the left.

#include <string>

#include "window/text_screen.h"

namespace qx {

struct WindowSpec {
  int top = 1, left = 1, bottom = 1, right = 1;  // the interior, 1-based
  int frameStyle = 0;  // 0 blank, 1 single, 2 double, 3 double sides, 4 double top and bottom
  int foreground = 7, background = 0;
  int explode = 0;      // -1: grow out of the centre
  int shadow = 0;       // 0 none, -1 black, -2 dark grey, above 0: shade bytes in that attribute
  int titleColor = -1;  // -1: the border's colours
  std::string title;
  int page = 0;
  int fastWrite = 1;
};

// Draws the window; each drawing of a growing window goes to `onDrawing`.
// Afterwards `title` is empty and `explode` and `shadow` are 0 (one-shot
// settings); a frame style outside 0-4 is stored back as 0.
void drawWindow(TextScreen& screen, WindowSpec& spec, const FrameSink& onDrawing = {});

}  // namespace qx
