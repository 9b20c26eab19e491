#include "tests/number_text_reference.h"

#include <cfenv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "game/run_error.h"

namespace qx {

namespace {
// Decimal conversion that truncates instead of rounding, for as long as it lives.
class TruncatingConversion {
 public:
  // The mode governs the floating-point work of the whole thread, so the object lives only around
  // the conversion.
  TruncatingConversion() : saved_(std::fegetround()) { std::fesetround(FE_TOWARDZERO); }
  ~TruncatingConversion() { std::fesetround(saved_); }
  TruncatingConversion(const TruncatingConversion&) = delete;
  TruncatingConversion& operator=(const TruncatingConversion&) = delete;

 private:
  int saved_;
};
}  // namespace

ExactDecimal exactDecimalByConversion(double value) {
  ExactDecimal x;
  // Minus zero counts as plain zero, with no sign and no digits.
  x.negative = std::signbit(value) && value != 0.0;
  if (value == 0.0) return x;
  // The C library converts the exact binary value; truncated, its leading
  // digits are exactly those of the value.
  char buffer[64];
  {
    TruncatingConversion truncating;
    std::snprintf(buffer, sizeof buffer, "%.*e", kExactDigits - 1, std::fabs(value));
  }
  std::string digits;
  const char* p = buffer;
  for (; *p && *p != 'e'; ++p) {
    if (*p >= '0' && *p <= '9') digits.push_back(*p);
  }
  // 56.25 prints as 5.625 and zeros with e+01: digits 5625, exponent 1, so the point stands after
  // 2 digits.
  int exponent = *p == 'e' ? std::atoi(p + 1) : 0;
  while (!digits.empty() && digits.back() == '0') digits.pop_back();
  x.digits = digits;
  x.pointPos = exponent + 1;
  return x;
}

bool conversionTruncates() {
  // 0.1's 41st digit is a 5: rounded, the 40th would be 2.
  return exactDecimalByConversion(0.1).digits == "1000000000000000055511151231257827021181";
}

}  // namespace qx

namespace qx::reference {

namespace {

bool incrementDigits(std::string& digits) {
  for (std::size_t i = digits.size(); i-- > 0;) {
    if (digits[i] == '9') {
      digits[i] = '0';
    } else {
      ++digits[i];
      return false;
    }
  }
  // Reached when every digit was 9: 99 becomes 100, one digit longer.
  digits.insert(digits.begin(), '1');
  return true;
}

ExactDecimal roundDigits(ExactDecimal x, int significant) {
  if (x.digits.size() > static_cast<std::size_t>(significant)) {
    bool up = x.digits[significant] >= '5';
    x.digits.resize(significant);
    if (up && incrementDigits(x.digits)) {
      // 9.9999996 at 7 digits carries to 10000000; the extra zero goes and the point moves from 1
      // to 2, giving 10.
      x.digits.pop_back();
      ++x.pointPos;
    }
  }
  while (!x.digits.empty() && x.digits.back() == '0') x.digits.pop_back();
  return x;
}

}  // namespace

std::string formatNumber(double value, Precision precision) {
  if (!std::isfinite(value)) throw RunError("Overflow", "");
  return formatNumber(exactDecimalByConversion(value), precision);
}

std::string formatNumber(const ExactDecimal& exact, Precision precision) {
  const int limit = precision == Precision::Short ? 7 : 16;
  ExactDecimal x = roundDigits(exact, limit);
  std::string text = x.negative ? "-" : " ";
  if (x.digits.empty()) return text + "0";
  const int length = static_cast<int>(x.digits.size());
  const int point = x.pointPos;
  // At 7 digits, .0000001 needs 7 places and stays plain, while .00000012 needs 8 and becomes
  // 1.2E-07.
  const bool plain = point <= limit && (length - point) <= limit;
  if (plain) {
    if (point <= 0) {
      text += "." + std::string(-point, '0') + x.digits;
    } else if (point >= length) {
      text += x.digits + std::string(point - length, '0');
    } else {
      text += x.digits.substr(0, point) + "." + x.digits.substr(point);
    }
    return text;
  }
  text += x.digits[0];
  if (length > 1) text += "." + x.digits.substr(1);
  int exponent = point - 1;
  text += precision == Precision::Short ? 'E' : 'D';
  text += exponent < 0 ? '-' : '+';
  std::string expDigits = std::to_string(exponent < 0 ? -exponent : exponent);
  if (expDigits.size() < 2) expDigits.insert(expDigits.begin(), '0');
  return text + expDigits;
}

}  // namespace qx::reference
