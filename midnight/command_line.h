#pragma once
// What MIDNIGHT says at its front door: it takes no words of its own.

#include "data/run_program.h"

namespace qx {

extern const Program kMidnight;

}  // namespace qx
