#pragma once
// The 80 x 25 text screen: cells of a code-page-437 character byte and a
// colour attribute byte, addressed linearly from the top-left corner.

#include <array>
#include <cstdint>
#include <functional>

namespace qx {

inline constexpr int kScreenRows = 25;
inline constexpr int kScreenColumns = 80;
inline constexpr int kScreenCells = kScreenRows * kScreenColumns;
inline constexpr int kPageCells = 2048;  // display pages lie 2048 cells apart

struct Cell {
  std::uint8_t character = ' ';
  std::uint8_t attribute = 7;
  bool operator==(const Cell&) const = default;
};

struct TextScreen {
  std::array<Cell, kScreenCells> cells{};  // blanks in light grey on black
  bool cursorVisible = true;

  // Cell of (row, column), both from 1; outside 0..1999 for off-screen places.
  static int cellIndex(int row, int column, int page = 0) {
    return page * kPageCells + (row - 1) * kScreenColumns + (column - 1);
  }
  const Cell& at(int row, int column) const { return cells[cellIndex(row, column)]; }

  // Blanks every cell in light grey on black, as a screen clear leaves it.
  void clear() { cells.fill(Cell{}); }

  bool operator==(const TextScreen&) const = default;
};

// Handed each drawing of a growing window and each pass of a dissolve.
using FrameSink = std::function<void(const TextScreen&)>;

}  // namespace qx
