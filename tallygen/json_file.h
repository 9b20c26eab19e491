#pragma once
// The standings for programs on the board's web side (chat bots, board
// menus): a JSON file of the bulletin's values.

#include <string>

#include "tallygen/web_facts.h"

namespace qx {

// The JSON file (format 1): the board, date and time, the five quotes, the
// top news, the five index values and each listed player. Texts are as the
// bulletin shows them, in UTF-8; numbers are JSON numbers.
std::string standingsJson(const WebFacts& facts);

// Text as a JSON string holds it: CP437 bytes in UTF-8, with the quote, the
// backslash and the control characters escaped.
std::string jsonString(const std::string& cp437);

}  // namespace qx
