#pragma once
// The standings for the board's web side: an HTML page that shows what a
// caller sees on the colour bulletin.

#include <string>
#include <vector>

#include "tallygen/bulletins.h"
#include "tallygen/web_facts.h"

namespace qx {

// A self-contained UTF-8 page (no script, font, image or style sheet from
// elsewhere): `shown`, the plain page's lines, as CP437 turned to Unicode in
// the colour page's colours, in a block that scrolls on its own on a narrow
// screen; and the same values as headings, a list and a table for screen
// readers. Every text from the game is escaped.
std::string standingsHtml(const std::vector<PageLine>& shown, const WebFacts& facts);

// Text as HTML holds it: CP437 bytes in UTF-8, with the characters that
// would end or change the markup escaped.
std::string htmlText(const std::string& cp437);

}  // namespace qx
