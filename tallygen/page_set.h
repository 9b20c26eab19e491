#pragma once
// The pages a run writes, as a list: where the configuration puts each, and
// how it is made from the night's bulletins. A page format is one entry.

#include <span>
#include <string>

#include "tallygen/bulletins.h"
#include "tallygen/config.h"
#include "tallygen/web_facts.h"

namespace qx {

struct PageFormat {
  std::string ScoreboardConfig::*path;  // empty: the page is not written
  // The page's bytes; a bulletin page is moved out of `bulletins`.
  std::string (*make)(Bulletins& bulletins, const WebFacts& facts);
};

// The plain bulletin, the colour bulletin, the web page and the JSON file,
// in the order they are written.
std::span<const PageFormat> pageFormats();

}  // namespace qx
