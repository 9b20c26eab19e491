/*
 * Compares all 256 results of cp437ToUnicode with a table put together from other sources. Bytes 0
 * to 31 come from a handwritten UTF-8 string, 32 to 126 are plain ASCII, 127 is set by hand, and
 * the upper half comes from iconv.
 */
#include "screen/cp437.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <cstdint>
#include <string>
#include <vector>

namespace qx {
namespace {

// The glyphs a PC shows for bytes 0 to 31, written out by hand (0 as a blank).
constexpr char kLowGlyphs[] = " ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼";

// Expects well-formed UTF-8, since sequences are not validated. The lead byte gives the length and
// its top bits are masked off: for E2 98 BA the length is 3, E2 & 0x0F is 2, and adding six bits
// twice gives 0x263A.
std::vector<char32_t> decodeUtf8(const std::string& text) {
  std::vector<char32_t> out;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (int k = 1; k < length; ++k)
      c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    out.push_back(c);
    i += static_cast<std::size_t>(length);
  }
  return out;
}

// Bytes 128 to 255 as the C library's own code page 437 converter has them.
std::vector<char32_t> highHalfFromTheCLibrary() {
  // Naming the byte order keeps iconv from putting a byte order mark before the first character.
  iconv_t cd = iconv_open("UTF-32LE", "IBM437");
  if (cd == reinterpret_cast<iconv_t>(-1)) return {};
  std::vector<char32_t> out;
  for (int byte = 128; byte <= 255; ++byte) {
    char in = static_cast<char>(byte);
    unsigned char code[4] = {};
    // iconv advances both pointers and lowers both counts, so they are set afresh for each byte.
    char* inPtr = &in;
    char* outPtr = reinterpret_cast<char*>(code);
    std::size_t inLeft = 1, outLeft = sizeof code;
    // Stopping early leaves fewer than 128 entries, which the caller's size check reports.
    if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1)) break;
    out.push_back(static_cast<char32_t>(code[0] | code[1] << 8 | code[2] << 16 | code[3] << 24));
  }
  iconv_close(cd);
  return out;
}

TEST(Cp437, WholeTableAgreesWithAnIndependentOne) {
  std::vector<char32_t> expected = decodeUtf8(kLowGlyphs);
  // The sizes are asserted because a short part would shift every later entry and let the final
  // loop index past the end.
  ASSERT_EQ(expected.size(), 32u);
  for (char32_t c = 32; c < 127; ++c) expected.push_back(c);
  expected.push_back(U'\u2302');  // 127: the house glyph, not a control
  const std::vector<char32_t> high = highHalfFromTheCLibrary();
  ASSERT_EQ(high.size(), 128u) << "the C library cannot convert code page 437";
  expected.insert(expected.end(), high.begin(), high.end());
  for (int byte = 0; byte <= 255; ++byte) {
    EXPECT_EQ(static_cast<std::uint32_t>(cp437ToUnicode(static_cast<std::uint8_t>(byte))),
              static_cast<std::uint32_t>(expected[static_cast<std::size_t>(byte)]))
        << "byte " << byte;
  }
}

}  // namespace
}  // namespace qx
