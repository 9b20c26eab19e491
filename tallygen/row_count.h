#pragma once
// Counts of table rows as the scoreboard holds them, in single precision: the
// player and history counts as their files give them, and the listing cap.

#include <cstddef>

namespace qx {

// Rows 1 to `count` of a table: a FOR loop over a single-precision bound.
//   10.5 -> 10;  -2 -> 0;  far past any table's capacity -> 1e9 (then refused)
std::size_t rowsFor(float count);

// playerCount lowered to listCap when above it (single-precision compare).
float applyListCap(float playerCount, float listCap);

}  // namespace qx
