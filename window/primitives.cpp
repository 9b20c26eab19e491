/*
 * Changes the cells of a TextScreen in place by linear index. Text and rectangles find their cells
 * through visibleCell, which rejects indices off the screen, while the whole-screen operations
 * walk the array within its bounds. Attributes are cut to their low byte before they are stored or
 * compared.
 */
#include "window/primitives.h"

namespace qx {

namespace {
Cell* visibleCell(TextScreen& screen, int index) {
  return index >= 0 && index < kScreenCells ? &screen.cells[static_cast<std::size_t>(index)]
                                            : nullptr;
}
std::uint8_t low8(int value) {
  return static_cast<std::uint8_t>(value & 0xFF);
}
}  // namespace

// Bit 7 comes from the foreground's 16 or the background's 8, so a bright background sets the
// blink bit too: (7, 8) gives 128 | 7 = 135.
int makeAttribute(int foreground, int background) {
  return ((foreground & 16) * 8) | ((background & 15) * 16) | (foreground & 15);
}

void putText(TextScreen& screen, std::string_view text, int row, int column, int attribute,
             int page, int /*fastWrite*/) {
  const int first = TextScreen::cellIndex(row, column, page);
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Each index is tested alone, so text starting at index -2 still shows from its third byte.
    if (Cell* cell = visibleCell(screen, first + static_cast<int>(i))) {
      cell->character = static_cast<std::uint8_t>(text[i]);
      cell->attribute = low8(attribute);
    }
  }
}

void paintAttributes(TextScreen& screen, int top, int left, int bottom, int right, int attribute,
                     int page, int /*fastWrite*/) {
  const int columns = right - left + 1;
  for (int row = top; row <= bottom; ++row) {
    const int first = TextScreen::cellIndex(row, left, page);
    for (int c = 0; c < columns; ++c) {
      if (Cell* cell = visibleCell(screen, first + c)) cell->attribute = low8(attribute);
    }
  }
}

void dissolveScreen(TextScreen& screen, int attribute, const FrameSink& onPass) {
  // Each remainder modulo 8 appears once, so the passes together blank every cell exactly once.
  static constexpr int kStarts[8] = {0, 7, 1, 6, 2, 5, 3, 4};
  for (int start : kStarts) {
    for (int index = start; index < kScreenCells; index += 8) {
      screen.cells[static_cast<std::size_t>(index)] = Cell{' ', low8(attribute)};
    }
    if (onPass) onPass(screen);
  }
}

void replaceAttribute(TextScreen& screen, int oldAttribute, int newAttribute) {
  for (Cell& cell : screen.cells) {
    if (cell.attribute == low8(oldAttribute)) cell.attribute = low8(newAttribute);
  }
}

}  // namespace qx
