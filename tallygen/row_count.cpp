#include "tallygen/row_count.h"

#include <cmath>

namespace qx {

std::size_t rowsFor(float count) {
  if (!(count >= 1.0f)) return 0;
  // Far past any table's capacity: a count that is refused, not converted.
  return count >= 1e9f ? static_cast<std::size_t>(1e9)
                       : static_cast<std::size_t>(std::floor(count));
}

float applyListCap(float playerCount, float listCap) {
  return playerCount > listCap ? listCap : playerCount;
}

}  // namespace qx
