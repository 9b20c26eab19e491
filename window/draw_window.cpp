/*
 * Builds a bordered box with a blank interior out of text rows and writes it through the
 * primitives, either in a single drawing or as a series of growing ones. drawWindow first brings
 * the frame style into range, then has one BoxPainter draw each box and passes the screen to the
 * callback after each. The painter reads the spec by reference, so the one-shot settings may be
 * reset only after the last drawing.
 */
#include "window/draw_window.h"

#include "window/primitives.h"

namespace qx {

namespace {

struct FrameBytes {
  int topLeft, topRight, horizontal, vertical, bottomLeft, bottomRight;
};

// Indexed by FrameStyle.
constexpr FrameBytes kFrames[5] = {
    {32, 32, 32, 32, 32, 32},       {218, 191, 196, 179, 192, 217}, {201, 187, 205, 186, 200, 188},
    {214, 183, 196, 186, 211, 189}, {213, 184, 205, 179, 212, 190},
};

constexpr int kShadeByte = 176;  // the light shade of a shade-byte shadow

// A count of zero or less gives an empty string; cast unchecked, a negative one would become a
// huge size.
std::string run(int byte, int count) {
  return std::string(static_cast<std::size_t>(count > 0 ? count : 0), static_cast<char>(byte));
}

class BoxPainter {
 public:
  BoxPainter(TextScreen& screen, const WindowSpec& spec) : screen_(screen), spec_(spec) {}

  // Takes the interior's bounds; the border lies one cell outside them. frameStyle indexes kFrames
  // unchecked, so it must already be 0 to 4.
  void draw(int top, int left, int bottom, int right) {
    const int w = right - left + 1;
    const int attribute = makeAttribute(spec_.foreground, spec_.background);
    const FrameBytes& f = kFrames[spec_.frameStyle];
    std::string topLine = run(f.topLeft, 1) + run(f.horizontal, w) + run(f.topRight, 1);
    const std::string middle = run(f.vertical, 1) + run(' ', w) + run(f.vertical, 1);
    const std::string bottomLine =
        run(f.bottomLeft, 1) + run(f.horizontal, w) + run(f.bottomRight, 1);
    const auto& title = spec_.title;
    // Brackets and title replace border bytes one for one, so the row keeps its length. With w =
    // 10 the limit is 7: nine bytes fill places 1 to 9 of 0 to 11, leaving one border byte before
    // the corner. A longer title is left out, so a growing window shows it only once wide enough.
    if (!title.empty() && static_cast<int>(title.size()) <= (w + 2) - 5) {
      topLine.replace(1, title.size() + 2, "[" + title + "]");
      if (spec_.titleColor != kTitleInFrameColours) titleColored_ = true;
    }
    putText(screen_, topLine, top - 1, left - 1, attribute, spec_.page, spec_.fastWrite);
    if (titleColored_) {
      putText(screen_, title, top - 1, left + 1, makeAttribute(spec_.titleColor, spec_.background),
              spec_.page, spec_.fastWrite);
    }
    for (int row = top; row <= bottom; ++row) {
      putText(screen_, middle, row, left - 1, attribute, spec_.page, spec_.fastWrite);
    }
    putText(screen_, bottomLine, bottom + 1, left - 1, attribute, spec_.page, spec_.fastWrite);
    if (spec_.shadow != kNoShadow) drawShadow(top, left, bottom, right);
  }

 private:
  // Both kinds cover the same cells, as wide as the box but two columns further left: for interior
  // columns 10 to 20 the box spans 9 to 21 and the bottom shadow 7 to 19.
  void drawShadow(int top, int left, int bottom, int right) {
    const int w = right - left + 1;
    if (spec_.shadow < 0) {
      const int shade = spec_.shadow == kBlackShadow ? makeAttribute(kBlack, kBlack)
                                                     : makeAttribute(kDarkGrey, kBlack);
      paintAttributes(screen_, top, left - 3, bottom + 1, left - 2, shade, spec_.page,
                      spec_.fastWrite);
      paintAttributes(screen_, bottom + 2, left - 3, bottom + 2, right - 1, shade, spec_.page,
                      spec_.fastWrite);
      return;
    }
    const int attribute = spec_.shadow & 0xFF;
    for (int row = top; row <= bottom + 1; ++row) {
      putText(screen_, run(kShadeByte, 2), row, left - 3, attribute, spec_.page, spec_.fastWrite);
    }
    putText(screen_, run(kShadeByte, w + 2), bottom + 2, left - 3, attribute, spec_.page,
            spec_.fastWrite);
  }

  TextScreen& screen_;
  const WindowSpec& spec_;
  bool titleColored_ = false;
};

}  // namespace

void drawWindow(TextScreen& screen, WindowSpec& spec, const FrameSink& onDrawing) {
  screen.cursorVisible = false;
  if (spec.frameStyle < kNoFrame || spec.frameStyle > kDoubleTopFrame) spec.frameStyle = kNoFrame;
  BoxPainter painter(screen, spec);
  auto drawBox = [&](int t, int l, int b, int r) {
    painter.draw(t, l, b, r);
    if (onDrawing) onDrawing(screen);
  };
  // A window with no interior rows or columns has nothing to grow from.
  const bool drawable = spec.top <= spec.bottom && spec.left <= spec.right;
  if (drawable && spec.explode != kGrowFromCentre) {
    drawBox(spec.top, spec.left, spec.bottom, spec.right);
  } else if (drawable) {
    // Halves round down, so an even width starts empty: columns 1 to 10 give left 6 and right 5,
    // then 3 and 8, then 1 and 10 after clamping.
    const int h = (spec.right - spec.left + 1) / 2;
    const int v = (spec.bottom - spec.top + 1) / 2;
    int left = spec.left + h, right = spec.right - h;
    int top = spec.top + v, bottom = spec.bottom - v;
    while (left != spec.left || right != spec.right || top != spec.top || bottom != spec.bottom) {
      if (spec.left < left) {
        left -= 3;
        if (left < spec.left) left = spec.left;
      }
      if (spec.right > right) {
        right += 3;
        if (right > spec.right) right = spec.right;
      }
      if (spec.top < top) --top;
      if (spec.bottom > bottom) ++bottom;
      drawBox(top, left, bottom, right);
    }
  }
  spec.title.clear();
  spec.shadow = kNoShadow;
  spec.explode = kDrawAtOnce;
}

}  // namespace qx
