#pragma once
// Prices and net worths must come out the same on every build: each step
// rounded to a double, as SSE2 arithmetic does. A 32-bit x87 build keeps
// wider intermediates and changes prices; its build must ask for SSE2
// (-msse2 -mfpmath=sse), and this stops one that does not.

#include <cfloat>

static_assert(FLT_EVAL_METHOD == 0,
              "floating-point steps must round to their own type: build with SSE2 arithmetic");
