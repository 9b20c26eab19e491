#pragma once
// The colour numbers of the PC text palette, as attribute bytes and window
// settings take them.

namespace qx {

enum PcColour : int {
  kBlack = 0,
  kBlue = 1,
  kGreen = 2,
  kCyan = 3,
  kRed = 4,
  kMagenta = 5,
  kBrown = 6,
  kLightGrey = 7,
  kDarkGrey = 8,
  kLightBlue = 9,
  kLightGreen = 10,
  kLightCyan = 11,
  kLightRed = 12,
  kLightMagenta = 13,
  kYellow = 14,
  kWhite = 15,  // bright white
};

// Added to a foreground colour, it makes the characters blink.
inline constexpr int kBlink = 16;

}  // namespace qx
