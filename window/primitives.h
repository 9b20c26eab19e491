#pragma once
// The direct screen primitives: attribute bytes, text runs, attribute
// rectangles, the dissolve and the attribute swap. They never wait; pacing
// belongs to whoever shows the screen.

#include <string_view>

#include "screen/pc_colour.h"
#include "screen/text_screen.h"

namespace qx {

// Foreground on background (PcColour numbers, kBlink added to blink):
// ((fg AND 16) x 8) OR ((bg AND 15) x 16) OR (fg AND 15):
//   (15, 1) -> 31;  (11, 3) -> 59;  (16, 0) -> 128;  (7, 9) -> 151;  (63, 23) -> 255
int makeAttribute(int foreground, int background);

// Writes the bytes into consecutive cells from (row, column) in one attribute
// (its low 8 bits). No clipping at the row's end; cells off the visible
// screen are dropped. `fastWrite` is taken and has no effect: the screen
// is a value, and its pacing is the presenter's.
void putText(TextScreen& screen, std::string_view text, int row, int column, int attribute,
             int page = 0, int fastWrite = 1);

// Sets the attribute of every cell of the rectangle; characters stay.
void paintAttributes(TextScreen& screen, int top, int left, int bottom, int right, int attribute,
                     int page = 0, int fastWrite = 1);

// Blanks every cell in the attribute, in eight passes over every eighth cell
// starting from 0, 7, 1, 6, 2, 5, 3, 4; `onPass` sees the screen after each.
void dissolveScreen(TextScreen& screen, int attribute, const FrameSink& onPass = {});

// Every cell whose attribute is `oldAttribute` gets `newAttribute`.
void replaceAttribute(TextScreen& screen, int oldAttribute, int newAttribute);

}  // namespace qx
