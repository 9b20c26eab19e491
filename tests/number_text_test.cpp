#include "game/number_text.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "game/run_error.h"
#include "tests/number_text_reference.h"
#include "tests/test_support.h"

namespace qx {
namespace {

struct FormatCase {
  double value;
  Precision precision;
  const char* text;
};

TEST(FormatNumber, PlainAndExponentForms) {
  const FormatCase cases[] = {
      {52, Precision::Long, " 52"},
      {0, Precision::Long, " 0"},
      {0.25, Precision::Long, " .25"},
      {-0.5, Precision::Long, "-.5"},
      {56.25, Precision::Long, " 56.25"},
      {1.0625, Precision::Long, " 1.0625"},
      {-1.625, Precision::Long, "-1.625"},
      {-6.5, Precision::Long, "-6.5"},
      {40.0625, Precision::Long, " 40.0625"},
      {0.1, Precision::Long, " .1"},  // 16 digits of the binary value round back
      {static_cast<float>(1234) / 15.0f, Precision::Short, " 82.26667"},
      {50, Precision::Short, " 50"},
      {12345678, Precision::Short, " 1.234568E+07"},
      {1234567, Precision::Short, " 1234567"},
      {9999999.5, Precision::Short, " 1E+07"},  // the carry makes an eighth digit
      // A carry into a new digit of a value already in exponent form moves the exponent.
      {99999996, Precision::Short, " 1E+08"},
      {99999999999999996.0, Precision::Long, " 1D+17"},
      {1e-17, Precision::Long, " 1D-17"},
      {-1e-17, Precision::Long, "-1D-17"},
      {0.0000001, Precision::Short, " .0000001"},
      {0.00000001, Precision::Short, " 1E-08"},
      {static_cast<float>(0.1), Precision::Short, " .1"},
      {static_cast<float>(12.5), Precision::Short, " 12.5"},
      {1e16, Precision::Long, " 1D+16"},
      {1234567890123456.0, Precision::Long, " 1234567890123456"},
      {123.456e100, Precision::Long, " 1.23456D+102"},
      {-0.0, Precision::Long, " 0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(numberText(c.value, c.precision), c.text);
  }
  // 0.1 + 0.2 is 0.3000000000000000444...: sixteen digits and no trailing zeros.
  EXPECT_EQ(numberText(0.1 + 0.2, Precision::Long), " .3");
  EXPECT_EQ(numberText(2.0 / 3.0, Precision::Long), " .6666666666666666");
  EXPECT_EQ(numberText(0.015625 * 3 + 1000000000000.5, Precision::Long), " 1000000000000.547");
}

// A value that is not finite has no number text; the form for a value
// computed from a file's fields names that file.
TEST(FormatNumber, NotFiniteIsOverflow) {
  EXPECT_EQ(numberText(INFINITY, Precision::Long), std::nullopt);
  EXPECT_EQ(numberText(NAN, Precision::Short), std::nullopt);
  test::expectRunError([] { formatNumber(INFINITY, Precision::Long, "stock.dat", "price of A"); },
                       "Overflow", "stock.dat", {.detail = "price of A"});
  test::expectRunError([] { formatNumber(-NAN, Precision::Short, "news.dat", "price of B"); },
                       "Overflow", "news.dat", {.detail = "price of B"});
  EXPECT_EQ(formatNumber(52, Precision::Long, "stock.dat", "price of A"), " 52");
}

TEST(FormatInteger, SignPositionAndDigits) {
  EXPECT_EQ(formatInteger(3), " 3");
  EXPECT_EQ(formatInteger(0), " 0");
  EXPECT_EQ(formatInteger(-1), "-1");
  EXPECT_EQ(formatInteger(12345678), " 12345678");
  EXPECT_EQ(formatInteger(INT64_MIN), "-9223372036854775808");
}

struct ParseCase {
  const char* text;
  double value;
};

TEST(ParseNumber, Table) {
  const ParseCase cases[] = {
      {" 3 ", 3},       {"1 234.50", 1234.5}, {"", 0},
      {"abc", 0},       {"-.5", -0.5},        {" 56.25", 56.25},
      {"1.5D+2", 150},  {"1.5E-1", 0.15},     {"2e3", 2000},
      {"1E", 1},        {"12abc", 12},        {"+7", 7},
      {"- 4", -4},      {"\t9\n", 9},         {".", 0},
      {"-", 0},         {"1.2.3", 1.2},       {"50.00", 50},
      {"1D-17", 1e-17}, {"3,4", 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parseNumber(c.text), c.value);
  }
}

TEST(ParseNumber, RoundTripsLongNumberText) {
  const double values[] = {56.25, -1.625, 1.0 / 3.0, 123456.789, 1e-17, 98765432.125, -0.001};
  for (double v : values) {
    SCOPED_TRACE(v);
    double back = parseNumber(numberText(v, Precision::Long).value());
    EXPECT_NEAR(back, v, std::fabs(v) * 1e-15);
  }
}

// Plain digits take a reader of their own; a blank after them sends the same
// text through the general one, and both must give the C library's value.
TEST(ParseNumber, PlainDigitsReadAsTheGeneralReaderDoes) {
  std::vector<std::string> texts = {"0",
                                    "7",
                                    "007",
                                    "000000000000000",
                                    "999999999999999",
                                    "9007199254740993",
                                    "12345678901234567890"};
  std::mt19937_64 rng(31);
  for (int i = 0; i < 5000; ++i) {
    std::string digits(static_cast<std::size_t>(1 + rng() % 18), '0');
    for (char& c : digits) c = static_cast<char>('0' + rng() % 10);
    texts.push_back(digits);
  }
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    const double value = parseNumber(text);
    ASSERT_EQ(value, parseNumberText(text));
    ASSERT_EQ(value, parseNumber(text + " "));
    ASSERT_EQ(value, std::strtod(text.c_str(), nullptr));
  }
}

// The prices MIDNIGHT writes carry 16 digits; reading one back must give the
// very double the text stands for (as the C library's correctly rounded
// conversion does), or each night would move stock.dat by an ulp.
TEST(ParseNumber, SixteenDigitTextReadsBackExactly) {
  std::mt19937_64 rng(20261224);
  for (int i = 0; i < 20000; ++i) {
    const double v = std::ldexp(static_cast<double>(rng() >> 11), -static_cast<int>(rng() % 60));
    const std::string text = numberText(v, Precision::Long).value();
    SCOPED_TRACE(text);
    std::string asC = text;  // the C library writes the exponent with E
    for (char& c : asC) c = c == 'D' ? 'E' : c;
    ASSERT_EQ(parseNumber(text), std::strtod(asC.c_str(), nullptr));
    ASSERT_EQ(numberText(parseNumber(text), Precision::Long), text) << "the text moves";
  }
}

TEST(RoundHalfEven, HalvesGoToEven) {
  EXPECT_EQ(roundHalfEven(52.5), 52);
  EXPECT_EQ(roundHalfEven(53.5), 54);
  EXPECT_EQ(roundHalfEven(1000.5), 1000);
  EXPECT_EQ(roundHalfEven(1001.5), 1002);
  EXPECT_EQ(roundHalfEven(-0.5), 0);
  EXPECT_EQ(roundHalfEven(-1.5), -2);
  EXPECT_EQ(roundHalfEven(2.4999), 2);
}

TEST(ToInt16, RangeAndOverflow) {
  EXPECT_EQ(toInt16(32767.4, "f"), 32767);
  EXPECT_EQ(toInt16(-32768, "f"), -32768);
  EXPECT_EQ(toInt16(2.5, "f"), 2);
  for (double bad : {32767.5, -32769.0, static_cast<double>(NAN)}) {
    SCOPED_TRACE(bad);
    test::expectRunError([&] { toInt16(bad, "qrvuser.dat"); }, "Overflow", "qrvuser.dat");
  }
}

TEST(ToSingle, RangeAndOverflow) {
  EXPECT_EQ(toSingle(12.5, "f", "x"), 12.5f);
  EXPECT_EQ(toSingle(-static_cast<double>(FLT_MAX), "f", "x"), -FLT_MAX);
  for (double bad :
       {1e39, -1e39, static_cast<double>(INFINITY), 2 * static_cast<double>(FLT_MAX)}) {
    SCOPED_TRACE(bad);
    test::expectRunError([&] { toSingle(bad, "stock.dat", "price of A"); }, "Overflow", "stock.dat",
                         {.detail = "price of A"});
  }
}

TEST(RoundToPlaces, HalfUpOnExactValue) {
  EXPECT_EQ(roundToPlaces(exactDecimal(static_cast<float>(2.675)), 2), "267");
  EXPECT_EQ(roundToPlaces(exactDecimal(0.125), 2), "13");
  EXPECT_EQ(roundToPlaces(exactDecimal(999.996), 2), "100000");
  EXPECT_EQ(roundToPlaces(exactDecimal(0.004), 2), "0");
  EXPECT_EQ(roundToPlaces(exactDecimal(0.005), 2), "1");  // 0.005000000000000000104...
  EXPECT_EQ(roundToPlaces(exactDecimal(0), 3), "0");
  EXPECT_EQ(roundToPlaces(exactDecimal(12345), 0), "12345");
}

// The integer rounding against the rounding of the exact digits, on halves,
// on values either side of them and on any value, at every number of places
// a template can ask for: the same number wherever it gives one.
TEST(RoundedToPlaces, TheDigitsOfRoundToPlaces) {
  EXPECT_EQ(roundedToPlaces(static_cast<float>(12.345), 2), 1235u);
  EXPECT_EQ(roundedToPlaces(-0.05, 1), 1u);
  EXPECT_EQ(roundedToPlaces(0.25, 1), 3u);
  EXPECT_EQ(roundedToPlaces(-0.0, 2), 0u);
  EXPECT_EQ(roundedToPlaces(1e300, 0), std::nullopt);
  EXPECT_EQ(roundedToPlaces(static_cast<double>(INFINITY), 0), std::nullopt);
  std::vector<double> values = {0.5,    1.5,     2.5,     0.125, 0.005, 999.995,
                                2.675,  0x1p-63, 0x1p-64, 1e-30, 1e18,  0x1p63,
                                0x1p64, 1e19,    -12.25,  99.95, 0.045};
  std::mt19937_64 random(20270102);
  for (int i = 0; i < 20000; ++i) {
    const double k = static_cast<double>(random() % 100000000) - 50000000.0;
    for (double v : {k / 8, k / 100, k / 1000 + 0.0005}) {
      values.push_back(v);
      values.push_back(static_cast<double>(static_cast<float>(v)));
      values.push_back(std::nextafter(v, 0.0));
    }
    values.push_back(
        static_cast<double>(std::bit_cast<float>(static_cast<std::uint32_t>(random()))));
    values.push_back(std::bit_cast<double>(random()));
  }
  int given = 0;
  for (double v : values) {
    if (!std::isfinite(v)) continue;
    for (int places = 0; places <= 19; ++places) {
      const std::optional<std::uint64_t> fast = roundedToPlaces(v, places);
      if (!fast) continue;
      ++given;
      const std::string slow = roundToPlaces(exactDecimal(v), places);
      if (std::to_string(*fast) != slow) {
        char hex[64];
        std::snprintf(hex, sizeof hex, "%a", v);
        FAIL() << hex << " to " << places << " places: " << *fast << ", digits " << slow;
      }
    }
  }
  EXPECT_GT(given, 1000000) << "the integer rounding gave few values";
}

// The integer expansion against the C library's conversion: the same digits,
// and so the same number text in both precisions, for every value.
class AgainstConversion : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!conversionTruncates())
      GTEST_SKIP() << "this C library's conversion ignores the rounding mode";
  }
  void check(double v) {
    if (!std::isfinite(v)) return;
    ++checked_;
    const ExactDecimal fast = exactDecimal(v), slow = exactDecimalByConversion(v);
    if (fast.digits != slow.digits || fast.pointPos != slow.pointPos ||
        fast.negative != slow.negative) {
      fail(v, "exactDecimal " + fast.digits + " point " + std::to_string(fast.pointPos) +
                  ", conversion " + slow.digits + " point " + std::to_string(slow.pointPos));
    }
    for (Precision p : {Precision::Short, Precision::Long}) {
      const std::string got = numberText(v, p).value(), want = reference::formatNumber(slow, p);
      if (got != want) fail(v, "formatNumber \"" + got + "\", reference \"" + want + "\"");
    }
  }
  void fail(double v, const std::string& what) {
    if (++failures_ > 10) return;
    char hex[64];
    std::snprintf(hex, sizeof hex, "%a", v);
    ADD_FAILURE() << hex << ": " << what;
  }
  void TearDown() override { EXPECT_EQ(failures_, 0) << "of " << checked_ << " values"; }
  int failures_ = 0, checked_ = 0;
};

TEST_F(AgainstConversion, BoundariesHalvesAndCarries) {
  const double table[] = {
      // Whole numbers at the word sizes of the expansion, and past 2^128.
      1,
      2,
      10,
      0x1p52,
      0x1p53,
      0x1p53 + 2,
      0x1p63,
      0x1p64,
      0x1p64 + 0x1p12,
      0x1.fffffffffffffp63,
      0x1p75,
      0x1.fffffffffffffp127,
      0x1p127,
      0x1p128,
      0x1p200,
      DBL_MAX,
      // Fractions at 60 / 61 and 124 / 125 bits, and far below 1.
      0x1p-60,
      0x1.fffffffffffffp-8,
      0x1.fffffffffffffp-9,
      0x1p-61,
      0x1.0000000000001p-60,
      0x1.fffffffffffffp-72,
      0x1.fffffffffffffp-73,
      0x1p-124,
      0x1p-125,
      0x1.8p-124,
      DBL_MIN,
      std::numeric_limits<double>::denorm_min(),
      0x1p-1060,
      1e-310,
      5e-324 * 12345,
      // Halves at the 8th and 17th significant digit, exact in binary.
      1234567.5,
      1234568.5,
      123456.25,
      1.2345675,
      0.5,
      0.25,
      0.125,
      0.0078125,
      1234567890123456.5,
      123456789012345.25,
      2.5,
      9.5,
      99.5,
      0.05,
      0.005,
      0.0000005,
      3.0000005,
      1.00000005,
      // Carries into a new digit at 7 and 16 digits.
      9999999.5,
      9999999.4,
      999999.95,
      99999995,
      0.99999995,
      0.999999949,
      9.9999995e-8,
      9999999,
      99999999999999995.0,
      9999999999999998.0,
      999999999999999.9,
      0.99999999999999995,
      0.9999999999999999,
      9.999999999999999e22,
      // Plain and exponent forms at their edges.
      0.0000001,
      0.00000001,
      0.000000123,
      1234567,
      12345678,
      1e15,
      1e16,
      1e17,
      1e-16,
      1e-17,
      0.0000000000000001234,
      1e22,
      1e23,
      1e-300,
      1.5e300,
      123.456e100,
      // Prices and holdings as the game writes them.
      56.25,
      70.185078561306,
      0.1,
      0.2,
      0.3,
      0.1 + 0.2,
      2.0 / 3.0,
      1.0 / 3.0,
      1000000000000.547,
      32767,
      32767.5,
      -32768,
      2147483647,
      2147483648.0,
      4294967296.0,
      1e9 + 0.5,
  };
  for (double v : table) {
    check(v);
    check(-v);
    check(std::nextafter(v, 0.0));
    check(std::nextafter(v, INFINITY));
  }
  check(0.0);
  check(-0.0);
}

TEST_F(AgainstConversion, RandomValuesFromAFixedSeed) {
  std::mt19937_64 random(20261222);
  auto below = [&](std::uint64_t n) { return random() % n; };
  for (int i = 0; i < 60000; ++i) {
    // Any bit pattern: every exponent alike.
    double any = std::bit_cast<double>(random());
    if (std::isfinite(any)) check(any);
    // A full mantissa in the range of game values, 2^-80 to 2^80.
    check(std::ldexp(1.0 + static_cast<double>(random() >> 12) * 0x1p-52,
                     static_cast<int>(below(161)) - 80));
    // Price-like: cents, eighths and thirds, of either sign.
    const double k = static_cast<double>(below(100000000)) - 50000000.0;
    check(k / 100);
    check(k / 8);
    check(k / 3);
  }
}

TEST_F(AgainstConversion, SinglePrecisionValues) {
  // The index, the percentages and the stock prices of the scoreboard are
  // single precision when they are written.
  std::mt19937 random(19960315);
  for (int i = 0; i < 60000; ++i) {
    const float any = std::bit_cast<float>(static_cast<std::uint32_t>(random()));
    if (std::isfinite(any)) check(static_cast<double>(any));
    const float cents = static_cast<float>(static_cast<double>(random() % 10000000) / 100.0);
    check(static_cast<double>(cents));
    check(static_cast<double>(static_cast<float>(random() % 30000) / 15.0f));
  }
}

}  // namespace
}  // namespace qx
