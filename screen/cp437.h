#pragma once
// Code page 437 as Unicode, for showing game bytes on a UTF-8 terminal.

#include <cstdint>
#include <string>
#include <string_view>

namespace qx {

// The character a PC text screen shows for the byte (0 shows as a blank).
char32_t cp437ToUnicode(std::uint8_t byte);

// The UTF-8 bytes of a code point into `out`; returns how many (1 to 4).
// Allocates nothing, so a signal handler may use it.
int encodeUtf8(char32_t code, char out[4]);

void appendUtf8(std::string& out, char32_t code);

}  // namespace qx
