#include "window/draw_window.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "midnight/window_layouts.h"
#include "window/primitives.h"

namespace qx {
namespace {

WindowSpec stockPhaseWindow() {
  return phaseWindow(kCyan, "Reading Stock Information");
}

// Both end columns are included.
std::string chars(const TextScreen& s, int row, int from, int to) {
  std::string t;
  for (int c = from; c <= to; ++c) t.push_back(static_cast<char>(s.at(row, c).character));
  return t;
}

// The first and last interior rows and columns a drawing shows.
struct Box {
  int top, left, bottom, right;
  bool titled;
};

// Finds the interior by its blanks in the window's colours, so the frame must use visible
// characters. Cells equal to the earlier screen are ignored, which means the window's colours must
// differ from what lay beneath.
Box boxOf(const TextScreen& frame, const TextScreen& before, int attribute) {
  // The limits start beyond the opposite edges so that the first matching cell sets all four.
  Box b{99, 99, 0, 0, false};
  for (int r = 1; r <= 25; ++r) {
    for (int c = 1; c <= 80; ++c) {
      if (frame.at(r, c) != before.at(r, c) && frame.at(r, c).attribute == attribute &&
          frame.at(r, c).character == ' ') {
        b.top = std::min(b.top, r);
        b.bottom = std::max(b.bottom, r);
        b.left = std::min(b.left, c);
        b.right = std::max(b.right, c);
      }
    }
  }
  return b;
}

TEST(DrawWindow, TitleWindowGrowsInThirteenDrawings) {
  TextScreen screen;
  WindowSpec spec = titleWindow();
  std::vector<TextScreen> frames;
  drawWindow(screen, spec, [&](const TextScreen& f) { frames.push_back(f); });
  ASSERT_EQ(frames.size(), 13u);
  const TextScreen blank;
  for (int k = 1; k <= 13; ++k) {
    SCOPED_TRACE("drawing " + std::to_string(k));
    const TextScreen& f = frames[k - 1];
    // Each drawing adds one row above and below and three columns on each side, clamped to the
    // full size. The first covers rows 12 to 14 and columns 37 to 42; the height is complete at
    // drawing 11, the width only at 13.
    const int top = std::max(2, 13 - k), bottom = std::min(24, 13 + k);
    const int left = std::max(2, 40 - 3 * k), right = std::min(77, 39 + 3 * k);
    Box b = boxOf(f, blank, 31);
    EXPECT_EQ(b.top, top);
    EXPECT_EQ(b.bottom, bottom);
    EXPECT_EQ(b.left, left);
    EXPECT_EQ(b.right, right);
    const bool titled = f.at(top - 1, left).character == '[';
    // The title has 43 characters and needs an interior at least three columns wider. Drawing 7 is
    // 42 columns wide, drawing 8 is 48.
    EXPECT_EQ(titled, k >= 8);
    EXPECT_EQ(f.at(top - 1, left - 1).character, 201);
    EXPECT_EQ(f.at(bottom + 1, right + 1).character, 188);
  }
  EXPECT_EQ(screen, frames.back());
  // The full window: rows 1-25, columns 1-78, its title in light cyan on blue.
  EXPECT_EQ(chars(screen, 1, 1, 2), "\xC9[");
  EXPECT_EQ(chars(screen, 1, 3, 45), "QuorvaneExchange - Daily Maintenance Module");
  // An attribute is 16 x background + foreground: 27 is light cyan (11) on blue (1), and 31 is
  // white on blue.
  EXPECT_EQ(screen.at(1, 3).attribute, 27);
  EXPECT_EQ(screen.at(1, 45).attribute, 27);
  EXPECT_EQ(screen.at(1, 46).character, ']');
  EXPECT_EQ(screen.at(1, 46).attribute, 31);
  EXPECT_EQ(screen.at(1, 47).character, 205);
  EXPECT_EQ(screen.at(1, 78).character, 187);
  EXPECT_EQ(screen.at(25, 1).character, 200);
  EXPECT_EQ(screen.at(13, 1).character, 186);
  // The shadow wraps to columns 79-80 of rows 1-24 and row 25; characters kept.
  for (int r = 1; r <= 25; ++r) {
    // The shadow lies two columns to the left of the frame, here columns -1 and 0, which fall on
    // the last two cells of the row above.
    EXPECT_EQ(screen.at(r, 79).attribute, 8) << r;
    EXPECT_EQ(screen.at(r, 80).attribute, 8) << r;
    EXPECT_EQ(screen.at(r, 80).character, ' ');
  }
  EXPECT_FALSE(screen.cursorVisible);
  // Title, explode and shadow are used once and cleared, so a caller must set them again before
  // the next drawing.
  EXPECT_TRUE(spec.title.empty());
  EXPECT_EQ(spec.explode, 0);
  EXPECT_EQ(spec.shadow, 0);
  EXPECT_EQ(spec.top, 2);
  EXPECT_EQ(spec.background, 1);
}

TEST(DrawWindow, PhaseWindowTakesTenDrawingsTitleFromTheFifth) {
  TextScreen screen;
  WindowSpec title = titleWindow();
  // The title window goes first so that there is text and colour beneath to compare with
  // afterwards.
  drawWindow(screen, title);
  const TextScreen under = screen;
  WindowSpec spec = stockPhaseWindow();
  std::vector<TextScreen> frames;
  drawWindow(screen, spec, [&](const TextScreen& f) { frames.push_back(f); });
  ASSERT_EQ(frames.size(), 10u);
  for (int k = 1; k <= 10; ++k) {
    SCOPED_TRACE("drawing " + std::to_string(k));
    const int top = std::max(10, 15 - k), left = std::max(10, 40 - 3 * k);
    // The interior grows as 6k + 1 columns. The 25-character title needs 28, so drawing 4 with 25
    // columns is too narrow and drawing 5 with 31 is wide enough.
    EXPECT_EQ(frames[k - 1].at(top - 1, left).character == '[', k >= 5);
  }
  for (int r = 1; r <= 25; ++r) {
    for (int c = 1; c <= 80; ++c) {
      const bool window = r >= 9 && r <= 21 && c >= 9 && c <= 71;
      // The shadow starts one row below the frame's top and sits two columns to its left, then
      // runs along the row under the window, ending two columns short of its right edge.
      const bool shadow =
          (r >= 10 && r <= 21 && (c == 7 || c == 8)) || (r == 22 && c >= 7 && c <= 69);
      const Cell& cell = screen.at(r, c);
      if (window) {
        ASSERT_EQ(cell.attribute, 59) << r << "," << c;
      } else if (shadow) {
        ASSERT_EQ(cell.attribute, 8) << r << "," << c;
        ASSERT_EQ(cell.character, under.at(r, c).character);
      } else {
        // Everything outside window and shadow must be left exactly as it was.
        ASSERT_EQ(cell, under.at(r, c)) << r << "," << c;
      }
    }
  }
  EXPECT_EQ(chars(screen, 9, 9, 11), "\xC9[R");
}

TEST(DrawWindow, FrameStylesAndTheirReset) {
  struct Case {
    int style;
    const char* corners;  // top-left, horizontal, top-right, vertical, bottom-left, bottom-right
    int storedStyle;
  };
  // An unknown style such as 7 or -1 is drawn with blanks and stored back as 0.
  const Case cases[] = {{0, "      ", 0},
                        {1, "\xDA\xC4\xBF\xB3\xC0\xD9", 1},
                        {2, "\xC9\xCD\xBB\xBA\xC8\xBC", 2},
                        {3, "\xD6\xC4\xB7\xBA\xD3\xBD", 3},
                        {4, "\xD5\xCD\xB8\xB3\xD4\xBE", 4},
                        {7, "      ", 0},
                        {-1, "      ", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.style);
    TextScreen s;
    // Dots in the background make a blank frame visible: its blanks must overwrite them, while row
    // 3 above it keeps its dots.
    for (int r = 1; r <= 25; ++r) putText(s, std::string(80, '.'), r, 1, 7);
    // explode 1: any value but kGrowFromCentre draws at once.
    WindowSpec spec{.top = 5,
                    .left = 5,
                    .bottom = 6,
                    .right = 8,
                    .frameStyle = c.style,
                    .foreground = kYellow,
                    .background = kRed,
                    .explode = 1};
    std::vector<TextScreen> frames;
    drawWindow(s, spec, [&](const TextScreen& f) { frames.push_back(f); });
    EXPECT_EQ(frames.size(), 1u);
    EXPECT_EQ(spec.frameStyle, c.storedStyle);
    // The interior is four columns wide, so each row of the window has six characters.
    const std::string expected =
        std::string(1, c.corners[0]) + std::string(4, c.corners[1]) + c.corners[2];
    EXPECT_EQ(chars(s, 4, 4, 9), expected);
    EXPECT_EQ(chars(s, 5, 4, 9), std::string(1, c.corners[3]) + "    " + c.corners[3]);
    EXPECT_EQ(chars(s, 7, 4, 9),
              std::string(1, c.corners[4]) + std::string(4, c.corners[1]) + c.corners[5]);
    EXPECT_EQ(s.at(5, 5).attribute, makeAttribute(14, 4));
    EXPECT_EQ(chars(s, 3, 4, 9), "......");
  }
}

TEST(DrawWindow, TitleFitsOnlyUpToItsRoom) {
  // Interior 10 wide: a line of 12 leaves room for a title of 7.
  struct Case {
    std::string title;
    int titleColor;
    std::string topLine;
    int titleAttribute;
  };
  // The line of 12 must hold two corners, two brackets and at least one line character, which
  // leaves 7. A longer title is dropped whole and not cut short.
  const Case cases[] = {
      {"ABCDEFG", 12, "\xC9[ABCDEFG]\xCD\xBB", makeAttribute(12, 1)},
      {"ABCDEFGH", 12, "\xC9" + std::string(10, '\xCD') + "\xBB", 31},
      {"", 12, "\xC9" + std::string(10, '\xCD') + "\xBB", 31},
      {"Hi", kTitleInFrameColours, "\xC9[Hi]\xCD\xCD\xCD\xCD\xCD\xCD\xBB", 31},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    TextScreen s;
    WindowSpec spec{.top = 5,
                    .left = 5,
                    .bottom = 6,
                    .right = 14,
                    .frameStyle = kDoubleFrame,
                    .foreground = kWhite,
                    .background = kBlue,
                    .titleColor = c.titleColor,
                    .title = c.title};
    drawWindow(s, spec);
    EXPECT_EQ(chars(s, 4, 4, 15), c.topLine);
    // Column 6 holds the first title letter, or a plain frame character when no title fits.
    EXPECT_EQ(s.at(4, 6).attribute,
              c.title.size() <= 7 && !c.title.empty() ? c.titleAttribute : 31);
    EXPECT_EQ(s.at(4, 5).attribute, 31);  // the bracket keeps the window's colours
  }
  TextScreen s;
  WindowSpec blankStyle{.top = 5,
                        .left = 5,
                        .bottom = 6,
                        .right = 14,
                        .frameStyle = kNoFrame,
                        .foreground = kWhite,
                        .background = kBlue,
                        .title = "Hi"};
  drawWindow(s, blankStyle);
  // A blank frame does not suppress the title; it is written over the blanks.
  EXPECT_EQ(chars(s, 4, 4, 15), " [Hi]       ");
}

TEST(DrawWindow, ShadowKinds) {
  const int shadows[] = {kBlackShadow, kGreyShadow, 8};  // 8: shade bytes in dark grey
  for (int shadow : shadows) {
    SCOPED_TRACE(shadow);
    TextScreen s;
    for (int r = 1; r <= 25; ++r) putText(s, std::string(80, 'x'), r, 1, 7);
    WindowSpec spec{.top = 5,
                    .left = 10,
                    .bottom = 7,
                    .right = 20,
                    .frameStyle = kSingleFrame,
                    .foreground = kWhite,
                    .background = kBlue,
                    .shadow = shadow};
    drawWindow(s, spec);
    const int attribute = shadow == -1 ? 0 : 8;
    // A positive value replaces the characters under the shadow with shade bytes, while the other
    // two kinds only recolour them.
    const char character = shadow > 0 ? '\xB0' : 'x';
    for (int r = 5; r <= 8; ++r) {
      EXPECT_EQ(chars(s, r, 7, 8), std::string(2, character));
      EXPECT_EQ(s.at(r, 7).attribute, attribute);
    }
    // The frame spans columns 9 to 21, so the bottom shadow covers 7 to 19 and column 20 stays
    // untouched.
    EXPECT_EQ(chars(s, 9, 7, 19), std::string(13, character));
    EXPECT_EQ(s.at(9, 19).attribute, attribute);
    EXPECT_EQ(s.at(9, 20).character, 'x');
    EXPECT_EQ(s.at(9, 20).attribute, 7);
    // Row 4 is the frame's top row, where the shadow has not begun yet.
    EXPECT_EQ(s.at(4, 7).attribute, 7);
    EXPECT_EQ(spec.shadow, 0);
  }
}

TEST(DrawWindow, GrowthOfNarrowAndFlatWindows) {
  struct Case {
    int top, left, bottom, right;
    int drawings;
    int firstWidth;  // interior columns of the first drawing
  };
  // An odd width starts at 7 columns and an even one at 6, and each drawing adds 6: 7, 13, 19, 21
  // and 6, 12, 18, 20. Three columns are full at once, so the second drawing there only completes
  // the height.
  const Case cases[] = {{5, 10, 5, 30, 4, 7},   // one row high: only the width grows
                        {5, 10, 10, 29, 4, 6},  // even width of 20
                        {5, 10, 8, 12, 2, 3}};  // three columns: full width at once
  for (const auto& c : cases) {
    SCOPED_TRACE(c.right - c.left + 1);
    TextScreen s;
    WindowSpec spec{.top = c.top,
                    .left = c.left,
                    .bottom = c.bottom,
                    .right = c.right,
                    .frameStyle = kSingleFrame,
                    .foreground = kWhite,
                    .background = kBlue,
                    .explode = kGrowFromCentre};
    std::vector<TextScreen> frames;
    drawWindow(s, spec, [&](const TextScreen& f) { frames.push_back(f); });
    ASSERT_EQ(static_cast<int>(frames.size()), c.drawings);
    Box b = boxOf(frames[0], TextScreen{}, 31);
    EXPECT_EQ(b.right - b.left + 1, c.firstWidth);
    // A reused spec draws the next window at once, without shadow or title.
    std::vector<TextScreen> again;
    drawWindow(s, spec, [&](const TextScreen& f) { again.push_back(f); });
    EXPECT_EQ(again.size(), 1u);
  }
}

}  // namespace
}  // namespace qx
