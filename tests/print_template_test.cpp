#include "tallygen/print_template.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "game/run_error.h"

namespace qx {
namespace {

struct Row {
  const char* field;
  TemplateValue value;
  const char* text;
};

TEST(RenderTemplate, NumberFieldTable) {
  const Row rows[] = {
      {"###.##", 12.35f, " 12.35"},
      {"###.##", 7.0f, "  7.00"},
      {"###.##", 0.5f, "  0.50"},
      {"###.##", 0.125f, "  0.13"},
      {"###.##", 2.675f, "  2.67"},
      {"###.##", 1234.5f, "%1234.50"},
      {"###.##", 999.996f, "%1000.00"},
      {"###.##", -0.125f, " -0.13"},
      {"####.###", 102.375f, " 102.375"},
      {"####.###", 0.0f, "   0.000"},
      {"####.###", 12345.6f, "%12345.600"},
      {"####.###", 1.5f, "   1.500"},
      {"$$,###,###,###.##", std::int32_t{12345}, "       $12,345.00"},
      {"$$,###,###,###.##", std::int32_t{0}, "            $0.00"},
      {"$$,###,###,###.##", std::int32_t{1000000}, "    $1,000,000.00"},
      {"$$,###,###,###.##", std::int32_t{-500}, "         -$500.00"},
      {"$$,###,###,###.##", std::int32_t{-5}, "           -$5.00"},
      {"$$,###,###,###.##", std::int32_t{2147483647}, "$2,147,483,647.00"},
      {"$$,###,###,###.##", std::int32_t{-2147483647 - 1}, "%-$2,147,483,648.00"},
      {"###.#", 12.3f, " 12.3"},
      {"###.#", -12.3f, "-12.3"},
      {"###.#", -1.0f, " -1.0"},
      {"###.#", -0.04f, " -0.0"},
      {"###.#", -100.0f, "%-100.0"},
      {"###.#", 1234.5f, "%1234.5"},
      {"###.#", 123456789.0f, "% 12.3E+07"},
      {"###.#", -123456789.0f, "%-12.3E+07"},
      {"###.##", 12345678.0f, "% 12.35E+06"},
      {"###.##", 1234567.0f, "%1234567.00"},  // seven digits still overflow plainly
      {"##", std::int32_t{5}, " 5"},
      {".##", 0.5f, ".50"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(std::string(r.field) + " -> " + r.text);
    EXPECT_EQ(renderTemplate(r.field, {r.value}), r.text);
  }
}

TEST(RenderTemplate, TextFieldsAndLiterals) {
  EXPECT_EQ(renderTemplate("\\ \\", {std::string("ABCD")}), "ABC");
  EXPECT_EQ(renderTemplate("\\ \\", {std::string("X")}), "X  ");
  EXPECT_EQ(renderTemplate("\\ \\", {std::string()}), "   ");
  EXPECT_EQ(renderTemplate("  \\ \\ ###.##  ", {std::string("XYZW"), 12.5f}), "  XYZ  12.50  ");
  // A single $ and a point without # are literals; a lone backslash too.
  EXPECT_EQ(renderTemplate("$ . \\x ##", {std::int32_t{7}}), "$ . \\x  7");
  // The literal "%" after a field is copied; an overflow shows "%" on both sides.
  EXPECT_EQ(renderTemplate("###.#%", {-100.0f}), "%-100.0%");
}

TEST(RenderTemplate, ScanRestartsAndStopsAfterTheLastValue) {
  // Literal text after the last filled field is written, the rest is not.
  EXPECT_EQ(renderTemplate("a ## b ## c", {std::int32_t{1}}), "a  1 b ");
  // Values beyond the last field start again from the first byte.
  EXPECT_EQ(renderTemplate("<##>", {std::int32_t{1}, std::int32_t{2}}), "< 1>< 2>");
}

// The fault a print meets, or "none".
std::string faultOf(const std::function<void()>& print) {
  try {
    print();
  } catch (const ProgramFault& e) {
    return e.what();
  }
  return "none";
}

std::string failureOf(std::string_view t, const std::vector<TemplateValue>& v) {
  return faultOf([&] { renderTemplate(t, v); });
}

TEST(RenderTemplate, Errors) {
  // The templates are the program's own, so no file is at fault.
  EXPECT_EQ(failureOf("##", {std::string("x")}), "Type mismatch");
  EXPECT_EQ(failureOf("\\ \\", {1.0f}), "Type mismatch");
  EXPECT_EQ(failureOf("no field", {1.0f}), "Illegal function call");
  EXPECT_EQ(failureOf("! ##", {1.0f}), "Illegal function call");
  EXPECT_EQ(failureOf("##^^^^", {1.0f}), "Illegal function call");
}

TEST(RenderTemplate, FailuresComeWhereThePrintMeetsThem) {
  struct Case {
    const char* tmpl;
    std::vector<TemplateValue> values;
    const char* failure;
  };
  const Case cases[] = {
      // A field's value is checked before the literals after it are met.
      {"## !", {std::string("x")}, "Type mismatch"},
      {"## !", {1.0f}, "Illegal function call"},
      // Reserved forms that no value reaches are never met.
      {"## ## !", {1.0f}, "none"},
      {"##- ##", {std::string("x")}, "Type mismatch"},
      {"## ##-", {1.0f}, "none"},
      {"## ##-", {1.0f, 2.0f}, "Illegal function call"},
      // Past the last field the scan starts again and meets the start again.
      {"!##", {}, "none"},
      {"\\ \\##", {std::string("a"), 1.0f, 2.0f}, "Type mismatch"},
      {"", {1.0f}, "Illegal function call"},
      {"", {}, "none"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tmpl);
    EXPECT_EQ(failureOf(c.tmpl, c.values), c.failure);
  }
}

TEST(CompiledTemplate, PrintsLikeRenderTemplateAnyNumberOfTimes) {
  const CompiledTemplate money("<$$,###,###,###.##>");
  for (std::int32_t v : {0, -500, 12345, 2147483647}) {
    SCOPED_TRACE(v);
    EXPECT_EQ(money.render({v, v}), renderTemplate("<$$,###,###,###.##>", {v, v}));
  }
}

TEST(CompiledTemplate, ValuesLaidOnceForAlikeTemplates) {
  const CompiledTemplate plain("\\   \\ ###.#%");
  const CompiledTemplate colour("\x1b[1m\\   \\\x1b[33m ###.#%\x1b[0m");
  const std::vector<TemplateValue> values = {std::string("Alice"), -12.25f};
  const LaidValues laid = plain.lay(values);
  EXPECT_EQ(laid.texts, (std::vector<std::string>{"Alice", "-12.3"}));
  EXPECT_EQ(plain.render(laid), "Alice -12.3%");
  EXPECT_EQ(colour.render(laid), "\x1b[1mAlice\x1b[33m -12.3%\x1b[0m");
  EXPECT_EQ(colour.render(laid), colour.render(values));
  // Fields of another form do not take them.
  const CompiledTemplate other("\\   \\ ###.##%");
  EXPECT_EQ(faultOf([&] { other.render(laid); }), "Illegal function call");
  // Laying meets the failures of the print.
  EXPECT_EQ(faultOf([&] { plain.lay({1.0f}); }), "Type mismatch");
}

// The standings lay every row into one set of texts and append the prints to
// the page: nothing of an earlier, longer row may be left in a later one.
TEST(CompiledTemplate, LaidIntoReusedTextsAndAppendedAsAFreshPrint) {
  const CompiledTemplate row("\\     \\ $$,###,###,###.## ###.#%");
  const std::vector<std::vector<TemplateValue>> rows = {
      {std::string("Ezekiel Thorncastle"), 2147483647, 99999.95f},
      {std::string("Al"), 5},
      {std::string("Bo"), -500, -0.05f, std::string("Cyrus"), 0, 1e30f},
      {std::string(""), 0, 0.0f},
  };
  LaidValues laid;
  std::string page = "head|";
  std::string expected = page;
  for (const auto& values : rows) {
    SCOPED_TRACE(values.size());
    row.lay(values, laid);
    const LaidValues fresh = row.lay(values);
    EXPECT_EQ(laid.texts, fresh.texts);
    row.render(laid, page);
    expected += row.render(values);
    EXPECT_EQ(page, expected);
  }
}

// Laid values that fill every field at its width are copied into the
// template's print in place; any other print goes through the fields one by
// one. Both must give renderTemplate's bytes.
TEST(CompiledTemplate, LaidPrintsInPlaceAsTheFieldByFieldPrint) {
  struct Case {
    const char* tmpl;
    std::vector<TemplateValue> values;
  };
  const std::vector<Case> cases = {
      {"<\\  \\> $$,###,###,###.## [###.#%]", {std::string("Al"), -500, 12.25f}},
      {"\\  \\$$,###.##", {std::string("Ezekiel"), 2147483647}},  // too wide: "%"
      {"###.#", {123456789}},                                     // exponent form
      {"##|##", {1, 2, 3}},  // more values than fields: the template again
      {"##|##|", {1}},       // fewer: the print stops at the next field
      {".##", {0.5f}},
      {"$$ ###. ,##", {-1, 7, 1234}},
      {"\\ \\", {std::string("")}},
      {"no field", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tmpl);
    const CompiledTemplate compiled(c.tmpl);
    EXPECT_EQ(compiled.render(compiled.lay(c.values)), renderTemplate(c.tmpl, c.values));
  }
  // A value laid for another template's fields fills none of these.
  const CompiledTemplate narrow("[###]"), wide("[####]");
  EXPECT_EQ(faultOf([&] { wide.render(narrow.lay({5})); }), "Illegal function call");
}

// Whole numbers and single-precision values are laid in integer arithmetic;
// every layout must be the one their decimal digits give.
TEST(LayNumber, IntegerLayoutAsTheDecimalDigitsGive) {
  const char* const forms[] = {"$$,###,###,###.##",
                               "###.#",
                               "###.##",
                               "####.###",
                               "##",
                               "$$",
                               ".##",
                               "#,###",
                               "###.",
                               "#.#########",
                               "#.##########",
                               "$$,###,###,###,###,###,###,###.###############"};
  std::vector<TemplateValue> values;
  for (std::int32_t v :
       {0, 1, -1, 9, 10, 99, 999, 1000, -1000, 12345, 999999, 2147483647, -2147483647 - 1}) {
    values.emplace_back(v);
  }
  for (float f : {0.0f, -0.0f, 0.05f, -0.05f, 0.5f, 99.95f, 999.96f, 12.25f, -12.25f, 1e10f, 1e-10f,
                  3.4e38f}) {
    values.emplace_back(f);
  }
  std::mt19937 rng(31);
  for (int i = 0; i < 2000; ++i) {
    values.emplace_back(static_cast<std::int32_t>(rng()) >> (rng() % 32));
    values.emplace_back(std::ldexp(static_cast<float>(rng() % 100000000) - 5e7f,
                                   static_cast<int>(rng() % 40) - 30));
  }
  for (const char* form : forms) {
    SCOPED_TRACE(form);
    TemplateField field;
    ASSERT_TRUE(fieldAt(form, 0, field));
    for (const TemplateValue& value : values) {
      SCOPED_TRACE(std::holds_alternative<float>(value)
                       ? std::to_string(std::get<float>(value))
                       : std::to_string(std::get<std::int32_t>(value)));
      ASSERT_EQ(layNumber(field, value), layNumberByDigits(field, value));
    }
  }
}

TEST(PrintText, AValueThatIsNotFiniteIsTheProgramsFault) {
  EXPECT_THROW(printText(INFINITY), ProgramFault);
  EXPECT_THROW(renderTemplate("###.##", {NAN}), ProgramFault);
}

TEST(PrintText, ShortNumberTextAndABlank) {
  EXPECT_EQ(printText(10.0f), " 10 ");
  EXPECT_EQ(printText(12.5f), " 12.5 ");
  EXPECT_EQ(printText(0.5f), " .5 ");
  EXPECT_EQ(printText(10.5f), " 10.5 ");
  EXPECT_EQ(printText(std::int32_t{12345678}), " 12345678 ");
  EXPECT_EQ(printText(std::int32_t{-1}), "-1 ");
}

}  // namespace
}  // namespace qx
