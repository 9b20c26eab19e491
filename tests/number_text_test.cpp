#include "data/number_text.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>

#include "data/run_error.h"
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
    EXPECT_EQ(formatNumber(c.value, c.precision), c.text);
  }
  // 0.1 + 0.2 is 0.3000000000000000444...: sixteen digits and no trailing zeros.
  EXPECT_EQ(formatNumber(0.1 + 0.2, Precision::Long), " .3");
  EXPECT_EQ(formatNumber(2.0 / 3.0, Precision::Long), " .6666666666666666");
  EXPECT_EQ(formatNumber(0.015625 * 3 + 1000000000000.5, Precision::Long), " 1000000000000.547");
}

// A value computed from a file names it; the form without a file is for
// values already held in range, so its overflow has none to name.
TEST(FormatNumber, NotFiniteIsOverflow) {
  test::expectRunError([] { formatNumber(INFINITY, Precision::Long); }, "Overflow", "");
  test::expectRunError([] { formatNumber(NAN, Precision::Short); }, "Overflow", "");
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
    double back = parseNumber(formatNumber(v, Precision::Long));
    EXPECT_NEAR(back, v, std::fabs(v) * 1e-15);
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

}  // namespace
}  // namespace qx
