#include "tallygen/page_set.h"

#include "tallygen/html_page.h"
#include "tallygen/json_file.h"

namespace qx {

namespace {

std::string plainPage(Bulletins& bulletins, const WebFacts&) {
  return std::move(bulletins.plain);
}
std::string colourPage(Bulletins& bulletins, const WebFacts&) {
  return std::move(bulletins.colour);
}
std::string htmlPage(Bulletins& bulletins, const WebFacts& facts) {
  return standingsHtml(bulletins.shown, facts);
}
std::string jsonFile(Bulletins&, const WebFacts& facts) {
  return standingsJson(facts);
}

constexpr PageFormat kPageFormats[] = {
    {&ScoreboardConfig::plainBulletinPath, plainPage},
    {&ScoreboardConfig::colourBulletinPath, colourPage},
    {&ScoreboardConfig::htmlPagePath, htmlPage},
    {&ScoreboardConfig::jsonFilePath, jsonFile},
};

}  // namespace

std::span<const PageFormat> pageFormats() {
  return kPageFormats;
}

}  // namespace qx
