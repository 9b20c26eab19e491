/*
 * Checks the drawing operations on a text screen of 25 rows by 80 columns, where each cell holds a
 * character and an attribute byte. Each screen test draws on a fresh TextScreen with putText,
 * applies the operation and reads cells back through at(), which counts from 1. Positions are
 * linear, so a column outside 1 to 80 lands in a neighbouring row.
 */
#include "window/primitives.h"

#include <gtest/gtest.h>

namespace qx {
namespace {

TEST(MakeAttribute, OnlyTheNamedBitsCount) {
  struct Case {
    int fg, bg, attribute;
  };
  // The foreground's low four bits stay in place, the background's low three move up by four, and
  // bit 16 of the foreground or bit 8 of the background sets 128. So 7 on 9 is 7 + 16 + 128 = 151.
  const Case cases[] = {{15, 1, 31}, {11, 3, 59}, {8, 0, 8},    {16, 0, 128},
                        {0, 8, 128}, {7, 9, 151}, {31, 7, 255}, {63, 23, 255}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.fg) + "," + std::to_string(c.bg));
    EXPECT_EQ(makeAttribute(c.fg, c.bg), c.attribute);
  }
}

std::string rowText(const TextScreen& s, int row) {
  std::string t;
  for (int c = 1; c <= 80; ++c) t.push_back(static_cast<char>(s.at(row, c).character));
  return t;
}

TEST(PutText, LinearAddressingAndDroppedCells) {
  TextScreen s;
  TextScreen untouched = s;
  putText(s, "", 5, 5, 31);
  EXPECT_EQ(s, untouched);

  putText(s, "ABCDE", 1, 78, 31);
  EXPECT_EQ(rowText(s, 1).substr(77), "ABC");
  EXPECT_EQ(rowText(s, 2).substr(0, 3), "DE ");
  EXPECT_EQ(s.at(2, 2).attribute, 31);

  putText(s, "Z", 2, 0, 0x1FF);  // column 0 of row 2 is column 80 of row 1; low 8 bits
  EXPECT_EQ(s.at(1, 80).character, 'Z');
  EXPECT_EQ(s.at(1, 80).attribute, 0xFF);

  TextScreen t;
  putText(t, "WXYZ", 25, 79, 8);
  EXPECT_EQ(t.at(25, 79).character, 'W');
  EXPECT_EQ(t.at(25, 80).character, 'X');  // Y and Z fall beyond the last cell
  putText(t, "P", 1, 1, 8, 1);             // another page is not shown
  EXPECT_EQ(t.at(1, 1).character, ' ');
}

TEST(PaintAttributes, KeepsCharacters) {
  TextScreen s;
  for (int r = 1; r <= 25; ++r) putText(s, std::string(80, 'x'), r, 1, 7);
  // Column -1 of row 2 is column 79 of row 1, and column 0 of row 25 is column 80 of row 24, hence
  // rows 1 to 24 and columns 79 to 80.
  paintAttributes(s, 2, -1, 25, 0, 8);
  for (int r = 1; r <= 25; ++r) {
    for (int c = 1; c <= 80; ++c) {
      bool painted = r <= 24 && c >= 79;
      ASSERT_EQ(s.at(r, c).attribute, painted ? 8 : 7) << r << "," << c;
      ASSERT_EQ(s.at(r, c).character, 'x');
    }
  }
}

TEST(DissolveScreen, EightInterleavedPasses) {
  TextScreen s;
  for (int r = 1; r <= 25; ++r) putText(s, std::string(80, '#'), r, 1, 7);
  std::vector<TextScreen> passes;
  dissolveScreen(s, 79, [&](const TextScreen& frame) { passes.push_back(frame); });
  ASSERT_EQ(passes.size(), 8u);
  const int order[8] = {1, 8, 2, 7, 3, 6, 4, 5};  // first column of each pass in a band of eight
  for (int p = 0; p < 8; ++p) {
    for (int r = 1; r <= 25; ++r) {
      for (int c = 1; c <= 80; ++c) {
        // Columns 1, 9 and 17 share band 1, and column 80 falls in band 8. Bands cleared by
        // earlier passes must stay cleared, so the check gathers every pass up to p.
        int band = (c - 1) % 8 + 1;
        bool done = false;
        for (int q = 0; q <= p; ++q) done = done || band == order[q];
        ASSERT_EQ(passes[p].at(r, c).attribute, done ? 79 : 7)
            << "pass " << p << " " << r << "," << c;
        ASSERT_EQ(passes[p].at(r, c).character, done ? ' ' : '#');
      }
    }
  }
  EXPECT_EQ(s, passes.back());
}

TEST(ReplaceAttribute, OnlyExactMatches) {
  TextScreen s;
  putText(s, "ab", 1, 1, 31);
  // Brings the blank cells to the text's 31, so the next call changes both; 0x120 keeps its low
  // eight bits, 0x20.
  replaceAttribute(s, 7, 31);
  replaceAttribute(s, 31, 0x120);
  EXPECT_EQ(s.at(1, 1).attribute, 0x20);
  EXPECT_EQ(s.at(5, 5).attribute, 0x20);
  EXPECT_EQ(s.at(1, 1).character, 'a');
}

}  // namespace
}  // namespace qx
