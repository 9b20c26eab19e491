#pragma once
// Number text: how the game files and the console write numbers, and how
// numbers are read back from field text.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qx {

enum class Precision { Short, Long };  // 7 or 16 significant digits

// The leading decimal digits of a binary value, exactly as its expansion has
// them (cut, not rounded, after kExactDigits): "digits with the point after
// pointPos of them" (no leading or trailing zeros; empty for zero). Every
// rounding in the system looks at no more than the first 25 digits.
//   exactDecimal(56.25)   -> "5625", point after 2
//   exactDecimal(-0.0625) -> negative, "625", point after -1 (.0625)
//   exactDecimal(1200)    -> "12", point after 4
//   exactDecimal(0.1)     -> "1000000000000000055511151231257827021181", point after 0
inline constexpr int kExactDigits = 40;
struct ExactDecimal {
  bool negative = false;
  std::string digits;
  int pointPos = 0;
};
ExactDecimal exactDecimal(double value);

// Rounded half up to at most `significant` digits, trailing zeros removed;
// a carry into a new digit moves pointPos.
ExactDecimal roundToSignificant(ExactDecimal x, int significant);

// The decimal digits of round-half-up(|x| x 10^places), without leading zeros
// ("0" for zero).
std::string roundToPlaces(const ExactDecimal& x, int places);

// roundToPlaces(exactDecimal(value), places) as a whole number, worked out in
// integer arithmetic: for a finite value whose result fits 64 bits and whose
// binary fraction has at most 63 bits; nothing otherwise.
//   roundedToPlaces(12.345f, 2) -> 1235  (12.3450002670288...)
//   roundedToPlaces(-0.05, 1)   -> 1     (0.05000000000000000277...)
//   roundedToPlaces(0.25, 1)    -> 3;    roundedToPlaces(1e300, 0) -> nothing
std::optional<std::uint64_t> roundedToPlaces(double value, int places);

// Number text of a value: sign position, then the value rounded half up to 7
// (Short) or 16 (Long) significant digits on its exact binary value.
//   numberText(52, Long)      -> " 52"
//   numberText(-0.5, Long)    -> "-.5"
//   numberText(1234/15.0f, Short) -> " 82.26667"
//   numberText(12345678, Short)   -> " 1.234568E+07"
//   numberText(1e-17, Long)   -> " 1D-17"
// A value that is not finite has no number text: nothing is returned, and
// the caller says which file it came from.
std::optional<std::string> numberText(double value, Precision precision);

// The same for a value computed from fields of `file`: one that cannot be
// written is "Overflow" on `file`, with `what` it is as the detail.
std::string formatNumber(double value, Precision precision, const std::string& file,
                         const std::string& what);

// A whole number as its sign position and all its digits: 3 -> " 3", -1 -> "-1".
std::string formatInteger(std::int64_t value);

// The value of a field text: blanks, tabs and line feeds are ignored anywhere;
// the longest leading decimal number (sign, digits, point, E or D exponent)
// gives the value; text that does not begin with a number gives 0.
//   parseNumber(" 3 ") -> 3;  parseNumber("1 234.50") -> 1234.5
//   parseNumber("1.5D+2") -> 150;  parseNumber("abc") -> 0
// Plain digits, most fields of all (holdings, counts), are read here; any
// other text by parseNumberText, which reads every text alike.
inline double parseNumber(std::string_view text);
double parseNumberText(std::string_view text);

inline double parseNumber(std::string_view text) {
  // From 1 to 15 digits: an exact whole number.
  const std::size_t size = text.size();
  if (size - 1 < 15) {
    std::int64_t whole = 0;
    std::size_t i = 0;
    for (; i < size; ++i) {
      const unsigned digit = static_cast<unsigned char>(text[i]) - unsigned{'0'};
      if (digit > 9) break;
      whole = whole * 10 + digit;
    }
    if (i == size) return static_cast<double>(whole);
  }
  return parseNumberText(text);
}

// Nearest integer, halves to even: 52.5 -> 52, 53.5 -> 54, -0.5 -> 0.
double roundHalfEven(double value);

// A value stored into a 16-bit integer: rounded halves to even; outside
// -32768..32767 it is "Overflow" on `file`.
std::int16_t toInt16(double value, const std::string& file);

// A value stored into a single-precision number (nearest); beyond its range,
// or not finite, it is "Overflow" on `file`, with `what` as the detail.
//   toSingle(12.5, ...) -> 12.5f;  toSingle(1e39, "stock.dat", ...) throws
float toSingle(double value, const std::string& file, const std::string& what);

}  // namespace qx
