#pragma once
// Number text made a second, independent way: the C library's truncating
// conversion, then rounding and layout on the digit string. The tests hold
// the integer expansion of number text against it.

#include <string>

#include "game/number_text.h"

namespace qx {

// The same digits as exactDecimal, from the C library's conversion under
// truncation. Not every C library honours the rounding mode there:
// conversionTruncates() says whether this one does.
ExactDecimal exactDecimalByConversion(double value);
bool conversionTruncates();

}  // namespace qx

namespace qx::reference {

std::string formatNumber(double value, Precision precision);
// The same from digits already converted (by exactDecimalByConversion).
std::string formatNumber(const ExactDecimal& exact, Precision precision);

}  // namespace qx::reference
