#pragma once
// The code-page-437 bytes the bulletins draw with, named for what a PC shows
// for them. The pages stay CP437 bytes; these are byte values, not Unicode.

namespace qx::cp437 {

constexpr char byte(unsigned char value) {
  return static_cast<char>(value);
}

// Double-line box drawing.
inline constexpr char kDoubleTopLeft = byte(201);      // ╔
inline constexpr char kDoubleTopRight = byte(187);     // ╗
inline constexpr char kDoubleBottomLeft = byte(200);   // ╚
inline constexpr char kDoubleBottomRight = byte(188);  // ╝
inline constexpr char kDoubleHorizontal = byte(205);   // ═
inline constexpr char kDoubleVertical = byte(186);     // ║
inline constexpr char kDoubleTeeDown = byte(203);      // ╦
inline constexpr char kDoubleTeeUp = byte(202);        // ╩
inline constexpr char kDoubleTeeRight = byte(204);     // ╠
inline constexpr char kDoubleTeeLeft = byte(185);      // ╣

// Shades, light to dark.
inline constexpr char kLightShade = byte(176);   // ░
inline constexpr char kMediumShade = byte(177);  // ▒
inline constexpr char kDarkShade = byte(178);    // ▓

inline constexpr char kIdenticalTo = byte(240);  // ≡

}  // namespace qx::cp437
