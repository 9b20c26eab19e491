#pragma once
// Code page 437 as Unicode, for showing game bytes on a UTF-8 terminal.

#include <cstdint>
#include <string>
#include <string_view>

namespace qx {

// The character a PC text screen shows for the byte (0 shows as a blank).
char32_t cp437ToUnicode(std::uint8_t byte);

void appendUtf8(std::string& out, char32_t code);

}  // namespace qx
