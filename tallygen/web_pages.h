#pragma once
// The standings for the board's web side: an HTML page that shows what a
// caller sees on the colour bulletin, and a JSON file of the same values for
// programs (chat bots, board menus).

#include <string>
#include <vector>

#include "tallygen/bulletins.h"

namespace qx {

// What both web files say: the bulletin's values, and when it was made.
struct WebFacts {
  const BulletinInput& bulletin;
  std::string date;  // MM-DD-YYYY, as the bulletin shows it
  std::string time;  // HH:MM:SS
};

// A self-contained UTF-8 page (no script, font, image or style sheet from
// elsewhere): `shown`, the plain page's lines, as CP437 turned to Unicode in
// the colour page's colours, in a block that
// scrolls on its own on a narrow screen; and the same values as headings, a
// list and a table for screen readers. Every text from the game is escaped.
std::string standingsHtml(const std::vector<PageLine>& shown, const WebFacts& facts);

// The JSON file (format 1): the board, date and time, the five quotes, the
// top news, the five index values and each listed player. Texts are as the
// bulletin shows them, in UTF-8; numbers are JSON numbers.
std::string standingsJson(const WebFacts& facts);

// Text as an HTML or a JSON string holds it: CP437 bytes in UTF-8, with the
// characters that would end or change the markup escaped.
std::string htmlText(const std::string& cp437);
std::string jsonString(const std::string& cp437);

}  // namespace qx
