#include "data/number_text.h"

#include <cfenv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "data/run_error.h"

namespace qx {

ExactDecimal exactDecimal(double value) {
  ExactDecimal x;
  x.negative = std::signbit(value) && value != 0.0;
  if (value == 0.0) return x;
  // glibc prints the exact binary value; 780 digits cover every double.
  static thread_local char buffer[840];
  std::snprintf(buffer, sizeof buffer, "%.780e", std::fabs(value));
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
  std::string compact;
  compact.reserve(text.size());
  for (char c : text) {
    if (c != ' ' && c != '\t' && c != '\n') compact.push_back(c);
  }
  std::string number;
  std::size_t i = 0;
  auto isDigit = [&](std::size_t k) { return k < compact.size() && compact[k] >= '0' && compact[k] <= '9'; };
  if (i < compact.size() && (compact[i] == '+' || compact[i] == '-')) number.push_back(compact[i++]);
  bool anyDigit = false;
  while (isDigit(i)) {
    number.push_back(compact[i++]);
    anyDigit = true;
  }
  if (i < compact.size() && compact[i] == '.') {
    number.push_back(compact[i++]);
    while (isDigit(i)) {
      number.push_back(compact[i++]);
      anyDigit = true;
    }
  }
  if (!anyDigit) return 0.0;
  if (i < compact.size() && (compact[i] == 'E' || compact[i] == 'e' || compact[i] == 'D' ||
                             compact[i] == 'd')) {
    std::size_t k = i + 1;
    std::string exponent = "e";
    if (k < compact.size() && (compact[k] == '+' || compact[k] == '-')) exponent.push_back(compact[k++]);
    if (isDigit(k)) {
      while (isDigit(k)) exponent.push_back(compact[k++]);
      number += exponent;
    }
  }
  return std::strtod(number.c_str(), nullptr);
}

double roundHalfEven(double value) {
  // The default rounding mode is to nearest, halves to even.
  return std::nearbyint(value);
}

std::int16_t toInt16(double value, const std::string& file) {
  double rounded = roundHalfEven(value);
  if (!(rounded >= -32768.0 && rounded <= 32767.0)) throw RunError("Overflow", file);
  return static_cast<std::int16_t>(rounded);
}

}  // namespace qx
