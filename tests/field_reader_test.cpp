#include "game/field_reader.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "game/run_error.h"
#include "tests/test_support.h"

namespace qx {
namespace {

TEST(FieldReader, BlanksCommasAndLineEnds) {
  FieldReader r("  3 ,a b,\r\n x\ny ,,last", "f");
  EXPECT_EQ(r.field(), "3");
  EXPECT_EQ(r.field(), "a b");
  EXPECT_EQ(r.field(), "");    // the comma before CR LF leaves an empty field
  EXPECT_EQ(r.field(), "xy");  // a bare LF is dropped, the field goes on
  EXPECT_EQ(r.field(), "");
  EXPECT_EQ(r.field(), "last");  // the end of the bytes ends the last field
  EXPECT_TRUE(r.atEnd());
}

TEST(FieldReader, EmptyLineYieldsEmptyFieldAndShiftsLaterOnes) {
  FieldReader r("a,b\r\n\r\nc\r\n", "f");
  EXPECT_EQ(r.field(), "a");
  EXPECT_EQ(r.field(), "b");
  EXPECT_EQ(r.field(), "");
  EXPECT_EQ(r.field(), "c");
}

TEST(FieldReader, ReadingPastTheEndIsAnError) {
  FieldReader r("a\r\n", "stock.dat");
  r.field();
  test::expectRunError([&] { r.field(); }, "Input past end of file", "stock.dat",
                       {.exitStatus = kExitDataError, .detail = ""});
  FieldReader lines("x", "dayfile.dat");
  EXPECT_EQ(lines.line(), "x");
  test::expectRunError([&] { lines.line(); }, "Input past end of file", "dayfile.dat");
  FieldReader numbers("", "qrvuser.dat");
  test::expectRunError([&] { numbers.numberField(); }, "Input past end of file", "qrvuser.dat");
}

TEST(FieldReader, NumberFieldEndsAtABlank) {
  FieldReader r(" 7 \r\n 1 234,5\r\n12 x\r\n", "f");
  EXPECT_EQ(r.numberField(), 7);
  EXPECT_EQ(r.numberField(), 1);    // ends at the blank; what follows is the next read's
  EXPECT_EQ(r.numberField(), 234);  // the comma after it is consumed
  EXPECT_EQ(r.numberField(), 5);
  EXPECT_EQ(r.numberField(), 12);
  EXPECT_EQ(r.field(), "x");
  EXPECT_TRUE(r.atEnd());
}

TEST(FieldReader, LineFeedsInsideFieldsAreDropped) {
  FieldReader r("ab \n ,\n\na\n\n b \r\n1\n2 ,3\n.5\r\n", "f");
  EXPECT_EQ(r.field(), "ab");  // the blanks before the line feed trail the field
  EXPECT_EQ(r.field(), "a b");
  EXPECT_EQ(r.numberText(), "12");
  EXPECT_EQ(r.numberField(), 3.5);
  EXPECT_TRUE(r.atEnd());
}

// plainFields must read what fieldView reads, field for field, and leave the
// reader where fieldView would; where it declines, it must not have moved.
TEST(FieldReader, PlainFieldsReadWhatFieldViewReads) {
  struct Case {
    const char* bytes;
    std::size_t fields;
    bool plain;
  };
  const Case cases[] = {
      {"Ann Lee ,12.5, 01-02-2026,0,25\r\nnext", 5, true},
      {"a,b\r\n\r\nc,d", 4, true},   // the empty line is an empty field
      {"  x  ,\r  y\r\n", 2, true},  // a CR with no LF after it ends a field too
      {"a,b", 2, true},              // the end of the bytes ends the last field
      {"a,\x1b[1m!#\x80\xff,c\r\n", 3, true},
      {"a,b,", 3, false},          // the third field would begin past the end
      {"a,b\nc,d\r\n", 2, false},  // a line feed in a field
      {"a,\n b,c\r\n", 2, false},  // a line feed before one
      {"a,b\r\n", 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    FieldReader fast(c.bytes, "f"), slow(c.bytes, "f");
    std::vector<std::string_view> views(c.fields);
    ASSERT_EQ(fast.plainFields(views), c.plain);
    if (!c.plain) {
      EXPECT_EQ(fast.rest(), std::string_view(c.bytes));
      continue;
    }
    for (std::string_view view : views) {
      EXPECT_TRUE(fast.inBytes(view));
      EXPECT_EQ(view, slow.fieldView());
    }
    EXPECT_EQ(fast.rest(), slow.rest());
  }
}

TEST(FieldReader, LineReaderKeepsBlanksAndCommas) {
  FieldReader r("  Rates cut, markets up  \r\nsecond\r\n\r\n", "f");
  EXPECT_EQ(r.line(), "  Rates cut, markets up  ");
  EXPECT_EQ(r.line(), "second");
  EXPECT_EQ(r.line(), "");
  EXPECT_TRUE(r.atEnd());
}

}  // namespace
}  // namespace qx
