#include "data/number_text.h"

#include <cfenv>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "data/run_error.h"

namespace qx {

namespace {
// Decimal conversion that truncates instead of rounding, for as long as it lives.
class TruncatingConversion {
 public:
  TruncatingConversion() : saved_(std::fegetround()) { std::fesetround(FE_TOWARDZERO); }
  ~TruncatingConversion() { std::fesetround(saved_); }
  TruncatingConversion(const TruncatingConversion&) = delete;
  TruncatingConversion& operator=(const TruncatingConversion&) = delete;

 private:
  int saved_;
};
}  // namespace

ExactDecimal exactDecimal(double value) {
  ExactDecimal x;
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
  int exponent = *p == 'e' ? std::atoi(p + 1) : 0;
  while (!digits.empty() && digits.back() == '0') digits.pop_back();
  x.digits = digits;
  x.pointPos = exponent + 1;
  return x;
}

namespace {

// Adds one to a digit string; returns true when the carry made it longer.
bool incrementDigits(std::string& digits) {
  for (std::size_t i = digits.size(); i-- > 0;) {
    if (digits[i] == '9') {
      digits[i] = '0';
    } else {
      ++digits[i];
      return false;
    }
  }
  digits.insert(digits.begin(), '1');
  return true;
}

}  // namespace

ExactDecimal roundToSignificant(ExactDecimal x, int significant) {
  if (x.digits.size() > static_cast<std::size_t>(significant)) {
    bool up = x.digits[significant] >= '5';
    x.digits.resize(significant);
    if (up && incrementDigits(x.digits)) {
      x.digits.pop_back();
      ++x.pointPos;
    }
  }
  while (!x.digits.empty() && x.digits.back() == '0') x.digits.pop_back();
  return x;
}

std::string roundToPlaces(const ExactDecimal& x, int places) {
  if (x.digits.empty()) return "0";
  long kept = static_cast<long>(x.pointPos) + places;
  if (kept < 0) return "0";
  if (kept == 0) return x.digits[0] >= '5' ? "1" : "0";
  std::string result = x.digits.substr(0, static_cast<std::size_t>(kept));
  if (result.size() < static_cast<std::size_t>(kept)) result.append(kept - result.size(), '0');
  if (x.digits.size() > static_cast<std::size_t>(kept) && x.digits[kept] >= '5') {
    incrementDigits(result);
  }
  std::size_t first = result.find_first_not_of('0');
  return first == std::string::npos ? "0" : result.substr(first);
}

std::string formatNumber(double value, Precision precision) {
  if (!std::isfinite(value)) throw RunError("Overflow", "");
  const int limit = precision == Precision::Short ? 7 : 16;
  ExactDecimal x = roundToSignificant(exactDecimal(value), limit);
  std::string text = x.negative ? "-" : " ";
  if (x.digits.empty()) return text + "0";
  const int length = static_cast<int>(x.digits.size());
  const int point = x.pointPos;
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

std::string formatInteger(std::int64_t value) {
  if (value < 0) return "-" + std::to_string(-(value + 1) + 1ULL);
  return " " + std::to_string(value);
}

double parseNumber(std::string_view text) {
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
  static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                       1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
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
  if (!std::isfinite(value)) throw RunError("Overflow", file, kExitDataError, what);
  return formatNumber(value, precision);
}

float toSingle(double value, const std::string& file, const std::string& what) {
  if (!(std::fabs(value) <= static_cast<double>(FLT_MAX))) {
    throw RunError("Overflow", file, kExitDataError, what);
  }
  return static_cast<float>(value);
}

std::int16_t toInt16(double value, const std::string& file) {
  double rounded = roundHalfEven(value);
  if (!(rounded >= -32768.0 && rounded <= 32767.0)) throw RunError("Overflow", file);
  return static_cast<std::int16_t>(rounded);
}

}  // namespace qx
