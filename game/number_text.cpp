#include "game/number_text.h"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <vector>

#include "game/run_error.h"

namespace qx {

namespace {

// The leading digits of a value, cut after `wanted` (at most kExactDigits).
struct LeadingDigits {
  char digits[kExactDigits];
  int count = 0;
  int pointPos = 0;
};

// Appends the digits of n (above 0), cut at `wanted` digits in all; returns
// how many digits n has.
template <typename Int>
int appendWhole(Int n, int wanted, LeadingDigits& out) {
  char reversed[40];
  int length = 0;
  for (; n != 0; n /= 10) reversed[length++] = static_cast<char>('0' + static_cast<int>(n % 10));
  for (int i = length; i-- > 0 && out.count < wanted;) out.digits[out.count++] = reversed[i];
  return length;
}

// Appends the decimal digits of fraction / 2^bits (fraction below 2^bits)
// until it ends or `wanted` digits are there; the zeros in front of the first
// digit of a value below 1 move the point instead. Needs bits + 4 <= the
// width of Int, so that ten times the fraction still fits.
template <typename Int>
void appendFraction(Int fraction, int bits, int wanted, LeadingDigits& out) {
  const Int mask = (Int{1} << bits) - 1;
  while (fraction != 0 && out.count < wanted) {
    fraction *= 10;
    const int digit = static_cast<int>(fraction >> bits);
    fraction &= mask;
    if (digit == 0 && out.count == 0) {
      --out.pointPos;
    } else {
      out.digits[out.count++] = static_cast<char>('0' + digit);
    }
  }
}

// The exact expansion of m x 2^e for any m and e, in base 10^9 limbs (least
// significant first): m x 2^e as a whole number for e >= 0, and m x 5^-e for
// e < 0, whose digits are those of m / 2^-e with the point -e places from the
// right. At most some eighty limbs for the smallest doubles.
void expandByLimbs(std::uint64_t m, int e, int wanted, LeadingDigits& out) {
  constexpr std::uint32_t kBase = 1000000000;
  std::vector<std::uint32_t> limbs;
  for (; m != 0; m /= kBase) limbs.push_back(static_cast<std::uint32_t>(m % kBase));
  auto multiply = [&limbs](std::uint32_t factor) {
    std::uint64_t carry = 0;
    for (auto& limb : limbs) {
      const std::uint64_t t = std::uint64_t{limb} * factor + carry;
      limb = static_cast<std::uint32_t>(t % kBase);
      carry = t / kBase;
    }
    for (; carry != 0; carry /= kBase) limbs.push_back(static_cast<std::uint32_t>(carry % kBase));
  };
  // 2^29 and 5^13 are the largest powers whose product with a limb, plus the
  // carry, still fits in 64 bits.
  static constexpr std::uint32_t kPowersOfFive[] = {
      1,     5,      25,      125,     625,      3125,      15625,
      78125, 390625, 1953125, 9765625, 48828125, 244140625, 1220703125};
  for (int left = e; left > 0; left -= 29) multiply(std::uint32_t{1} << std::min(left, 29));
  for (int left = -e; left > 0; left -= 13) multiply(kPowersOfFive[std::min(left, 13)]);
  char text[12];
  int length = std::snprintf(text, sizeof text, "%u", limbs.back());
  int total = length + 9 * static_cast<int>(limbs.size() - 1);
  out.pointPos = e >= 0 ? total : total + e;
  for (int i = 0; i < length && out.count < wanted; ++i) out.digits[out.count++] = text[i];
  for (std::size_t l = limbs.size() - 1; l-- > 0 && out.count < wanted;) {
    std::snprintf(text, sizeof text, "%09u", limbs[l]);
    for (int i = 0; i < 9 && out.count < wanted; ++i) out.digits[out.count++] = text[i];
  }
}

// |value| (finite, not zero) as m x 2^e with m odd.
struct Binary {
  std::uint64_t m;
  int e;
};
Binary binaryOf(double value) {
  const auto bits = std::bit_cast<std::uint64_t>(value);
  const int biased = static_cast<int>((bits >> 52) & 0x7ff);
  std::uint64_t m = bits & ((std::uint64_t{1} << 52) - 1);
  const int e = biased == 0 ? -1074 : biased - 1075;
  if (biased != 0) m |= std::uint64_t{1} << 52;
  const int zeros = std::countr_zero(m);
  return {m >> zeros, e + zeros};
}

// The exact expansion of |value| (finite, not zero) in integer arithmetic:
// value = m x 2^e, a whole number when e >= 0, else m / 2^-e, whose fraction
// gives one digit per multiplication by ten. What does not fit 64 bits (whole
// numbers past 2^64, fractions of more than 60 bits) is expanded in limbs.
void expandExactly(double value, int wanted, LeadingDigits& out) {
  auto [m, e] = binaryOf(value);
  out.count = 0;
  if (e >= 0 && std::bit_width(m) + e <= 64) {
    out.pointPos = appendWhole(m << e, wanted, out);
  } else if (e < 0 && -e <= 60) {
    const int fractionBits = -e;
    const std::uint64_t whole = m >> fractionBits;
    out.pointPos = whole != 0 ? appendWhole(whole, wanted, out) : 0;
    appendFraction(m & ((std::uint64_t{1} << fractionBits) - 1), fractionBits, wanted, out);
  } else {
    expandByLimbs(m, e, wanted, out);
  }
  while (out.count > 0 && out.digits[out.count - 1] == '0') --out.count;
}

// The leading digits of |value|.
LeadingDigits leadingDigits(double value, int wanted) {
  LeadingDigits out;
  if (value != 0.0) expandExactly(value, wanted, out);
  return out;
}

}  // namespace

ExactDecimal exactDecimal(double value) {
  ExactDecimal x;
  x.negative = std::signbit(value) && value != 0.0;
  const LeadingDigits d = leadingDigits(value, kExactDigits);
  x.digits.assign(d.digits, static_cast<std::size_t>(d.count));
  x.pointPos = d.count == 0 ? 0 : d.pointPos;
  return x;
}

namespace {

// The one rounding stage of all number text: the `count` leading digits of a
// value (no leading zeros) with the point after `pointPos` of them, rounded
// half up to their first `keep` digits; a carry into a new leading digit
// moves the point. Trailing zeros are dropped; the new count is returned. A
// `keep` below zero rounds to nothing: the value is below half the last
// place kept.
int roundHalfUp(char* digits, int count, int keep, int& pointPos) {
  if (keep < 0) return 0;
  if (count > keep) {
    const bool up = digits[keep] >= '5';
    count = keep;
    if (up) {
      int i = count - 1;
      for (; i >= 0 && digits[i] == '9'; --i) digits[i] = '0';
      if (i >= 0) {
        ++digits[i];
      } else {  // all nines: the carry makes a new leading digit
        digits[0] = '1';
        count = std::max(count, 1);
        ++pointPos;
      }
    }
  }
  while (count > 0 && digits[count - 1] == '0') --count;
  return count;
}

int roundHalfUp(std::string& digits, int keep, int& pointPos) {
  const int count = roundHalfUp(digits.data(), static_cast<int>(digits.size()), keep, pointPos);
  digits.resize(static_cast<std::size_t>(count));
  return count;
}

}  // namespace

ExactDecimal roundToSignificant(ExactDecimal x, int significant) {
  roundHalfUp(x.digits, significant, x.pointPos);
  return x;
}

std::string roundToPlaces(const ExactDecimal& x, int places) {
  std::string digits = x.digits;
  int point = x.pointPos;
  const int count = roundHalfUp(digits, point + places, point);
  if (count == 0) return "0";
  // The kept digits as a whole number: zeros up to the last place kept.
  digits.append(static_cast<std::size_t>(point + places - count), '0');
  return digits;
}

std::optional<std::uint64_t> roundedToPlaces(double value, int places) {
  static constexpr std::uint64_t kPowers[] = {1,
                                              10,
                                              100,
                                              1000,
                                              10000,
                                              100000,
                                              1000000,
                                              10000000,
                                              100000000,
                                              1000000000,
                                              10000000000,
                                              100000000000,
                                              1000000000000,
                                              10000000000000,
                                              100000000000000,
                                              1000000000000000,
                                              10000000000000000,
                                              100000000000000000,
                                              1000000000000000000};
  if (!std::isfinite(value) || places < 0 || places >= static_cast<int>(std::size(kPowers))) {
    return std::nullopt;
  }
  if (value == 0.0) return 0;
  auto [m, e] = binaryOf(value);
  // |value| x 10^places = m x 10^places x 2^e, with m x 10^places exact.
  const std::uint64_t power = kPowers[places];
  if (std::bit_width(m) + std::bit_width(power) > 64) return std::nullopt;
  const std::uint64_t scaled = m * power;
  if (e >= 0) {
    if (std::bit_width(scaled) + e > 64) return std::nullopt;
    return scaled << e;
  }
  if (-e > 63) return std::nullopt;
  // Half up: the bits shifted out are at least half of the last place kept.
  const std::uint64_t half = std::uint64_t{1} << (-e - 1);
  const std::uint64_t rest = scaled & ((half << 1) - 1);
  return (scaled >> -e) + (rest >= half ? 1 : 0);
}

std::optional<std::string> numberText(double value, Precision precision) {
  if (!std::isfinite(value)) return std::nullopt;
  const int limit = precision == Precision::Short ? 7 : 16;
  // One digit past the limit decides the rounding.
  LeadingDigits x = leadingDigits(value, limit + 1);
  char* const digits = x.digits;
  const int length = roundHalfUp(digits, x.count, limit, x.pointPos);
  char text[48];
  int n = 0;
  auto put = [&](char c) { text[n++] = c; };
  auto putDigits = [&](int from, int to) {
    for (int i = from; i < to; ++i) put(digits[i]);
  };
  put(std::signbit(value) && value != 0.0 ? '-' : ' ');
  const int point = x.pointPos;
  if (length == 0) {
    put('0');
  } else if (point <= limit && (length - point) <= limit) {
    if (point <= 0) {
      put('.');
      for (int i = point; i < 0; ++i) put('0');
      putDigits(0, length);
    } else if (point >= length) {
      putDigits(0, length);
      for (int i = length; i < point; ++i) put('0');
    } else {
      putDigits(0, point);
      put('.');
      putDigits(point, length);
    }
  } else {
    put(digits[0]);
    if (length > 1) {
      put('.');
      putDigits(1, length);
    }
    int exponent = point - 1;
    put(precision == Precision::Short ? 'E' : 'D');
    put(exponent < 0 ? '-' : '+');
    if (exponent < 0) exponent = -exponent;
    if (exponent >= 100) put(static_cast<char>('0' + exponent / 100));
    put(static_cast<char>('0' + exponent / 10 % 10));
    put(static_cast<char>('0' + exponent % 10));
  }
  return std::string(text, static_cast<std::size_t>(n));
}

std::string formatInteger(std::int64_t value) {
  if (value < 0) return "-" + std::to_string(-(value + 1) + 1ULL);
  return " " + std::to_string(value);
}

double parseNumberText(std::string_view text) {
  static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                       1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  {
    // Most fields are a sign, digits and a point and nothing else: the same
    // exact division as below, without gathering the characters.
    std::size_t i = 0;
    const bool negative = i < text.size() && text[i] == '-';
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
    std::uint64_t mantissa = 0;
    int mantissaDigits = 0, fractionDigits = 0;
    bool point = false, anyDigit = false;
    for (; i < text.size(); ++i) {
      const char c = text[i];
      if (c >= '0' && c <= '9') {
        anyDigit = true;
        if (mantissa != 0 || c != '0') ++mantissaDigits;
        mantissa = mantissa * 10 + static_cast<std::uint64_t>(c - '0');
        if (point) ++fractionDigits;
      } else if (c == '.' && !point) {
        point = true;
      } else {
        break;
      }
    }
    if (i == text.size() && anyDigit && mantissaDigits <= 15 && fractionDigits <= 22) {
      const double value = static_cast<double>(mantissa) / kPowers[fractionDigits];
      return negative ? -value : value;
    }
  }
  // The number's characters, blanks, tabs and line feeds left out.
  char number[512];
  std::size_t length = 0;
  std::size_t i = 0;
  auto next = [&]() -> char {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n')) ++i;
    return i < text.size() ? text[i] : '\0';
  };
  auto take = [&](char c) {
    if (length + 1 < sizeof number) number[length++] = c;
    ++i;
  };
  auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  bool negative = false, anyDigit = false;
  std::uint64_t mantissa = 0;
  int mantissaDigits = 0, fractionDigits = 0;
  char c = next();
  if (c == '+' || c == '-') {
    negative = c == '-';
    take(c);
  }
  for (c = next(); isDigit(c); c = next()) {
    anyDigit = true;
    if (mantissa != 0 || c != '0') ++mantissaDigits;
    mantissa = mantissa * 10 + static_cast<std::uint64_t>(c - '0');
    take(c);
  }
  if (c == '.') {
    take(c);
    for (c = next(); isDigit(c); c = next()) {
      anyDigit = true;
      if (mantissa != 0 || c != '0') ++mantissaDigits;
      mantissa = mantissa * 10 + static_cast<std::uint64_t>(c - '0');
      ++fractionDigits;
      take(c);
    }
  }
  if (!anyDigit) return 0.0;
  bool exponent = false;
  if (c == 'E' || c == 'e' || c == 'D' || c == 'd') {
    const std::size_t mark = i, markLength = length;
    take('e');
    c = next();
    if (c == '+' || c == '-') take(c);
    c = next();
    if (isDigit(c)) {
      exponent = true;
      for (; isDigit(c); c = next()) take(c);
    } else {
      i = mark;
      length = markLength;
    }
  }
  // Up to 15 digits and a point within 22 places: one exact division gives
  // the correctly rounded value; anything else goes to the library.
  if (!exponent && mantissaDigits <= 15 && fractionDigits <= 22) {
    double value = static_cast<double>(mantissa) / kPowers[fractionDigits];
    return negative ? -value : value;
  }
  number[length] = '\0';
  return std::strtod(number, nullptr);
}

double roundHalfEven(double value) {
  // The default rounding mode is to nearest, halves to even.
  return std::nearbyint(value);
}

std::string formatNumber(double value, Precision precision, const std::string& file,
                         const std::string& what) {
  std::optional<std::string> text = numberText(value, precision);
  if (!text) throw RunError::overflow(file, what);
  return *std::move(text);
}

float toSingle(double value, const std::string& file, const std::string& what) {
  if (!(std::fabs(value) <= static_cast<double>(FLT_MAX))) {
    throw RunError::overflow(file, what);
  }
  return static_cast<float>(value);
}

std::int16_t toInt16(double value, const std::string& file) {
  double rounded = roundHalfEven(value);
  if (!(rounded >= -32768.0 && rounded <= 32767.0)) throw RunError::overflow(file);
  return static_cast<std::int16_t>(rounded);
}

}  // namespace qx
