// parseNumber on any text, against the general reader; and formatNumber read
// back by parseNumber: the long form must give the value back to 16 digits,
// the short form the float.
// The integer expansion must give the C library's digits and number text.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "game/number_text.h"
#include "tests/number_text_reference.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The plain-digit reader and the general one read every text alike.
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const double read = qx::parseNumber(text), general = qx::parseNumberText(text);
  if (std::memcmp(&read, &general, sizeof read) != 0) std::abort();
  if (size >= sizeof(double)) {
    double value;
    std::memcpy(&value, data, sizeof value);
    if (std::isfinite(value)) {
      const qx::ExactDecimal fast = qx::exactDecimal(value);
      const qx::ExactDecimal slow = qx::exactDecimalByConversion(value);
      if (fast.digits != slow.digits || fast.pointPos != slow.pointPos ||
          fast.negative != slow.negative) {
        std::abort();
      }
      for (auto p : {qx::Precision::Short, qx::Precision::Long}) {
        if (qx::numberText(value, p) != qx::reference::formatNumber(slow, p)) std::abort();
      }
      double back = qx::parseNumber(qx::numberText(value, qx::Precision::Long).value());
      // Sixteen digits of the very largest doubles round past the range.
      const bool pastRange = !std::isfinite(back) && std::fabs(value) > 1.7976931348623e308;
      if (!pastRange && std::fabs(back - value) > std::fabs(value) * 1e-15) std::abort();
      float single = static_cast<float>(value);
      if (std::isfinite(single)) {
        double shortBack = qx::parseNumber(
            qx::numberText(static_cast<double>(single), qx::Precision::Short).value());
        if (std::fabs(shortBack - static_cast<double>(single)) >
            std::fabs(static_cast<double>(single)) * 1e-6) {
          std::abort();
        }
      }
    }
  }
  return 0;
}
