#include "tallygen/html_page.h"

#include <cstdint>

#include "screen/ansi_screen.h"
#include "screen/cp437.h"
#include "screen/pc_colour.h"

namespace qx {

namespace {

// The sixteen colours of a PC text screen in ANSI order (black, red, green,
// brown, blue, magenta, cyan, grey), then their bright forms.
constexpr const char* kPalette[16] = {
    "#000000", "#aa0000", "#00aa00", "#aa5500", "#0000aa", "#aa00aa", "#00aaaa", "#aaaaaa",
    "#555555", "#ff5555", "#55ff55", "#ffff55", "#5555ff", "#ff55ff", "#55ffff", "#ffffff"};

void appendEscaped(std::string& out, char32_t code) {
  switch (code) {
    case U'&':
      out += "&amp;";
      return;
    case U'<':
      out += "&lt;";
      return;
    case U'>':
      out += "&gt;";
      return;
    case U'"':
      out += "&quot;";
      return;
    case U'\'':
      out += "&#39;";
      return;
    default:
      appendUtf8(out, code);
  }
}

// The classes number the colours in ANSI order, as the palette has them.
void openSpan(std::string& out, std::uint8_t attribute) {
  const int foreground = (attribute & 8) + ansiColour(attribute & 7);
  out += "<span class=\"f" + std::to_string(foreground) + " b" +
         std::to_string(ansiColour((attribute >> 4) & 7)) + "\">";
}

// The lines in their colours: a span for each run of one colour, the CP437
// bytes as Unicode, every character escaped that markup would take.
std::string colouredBlock(const std::vector<PageLine>& shown) {
  std::string out;
  std::uint8_t now = kLightGrey;
  for (const PageLine& line : shown) {
    bool open = false;
    std::uint8_t spanColour = now;
    for (const Segment& segment : line.segments) {
      if (segment.colour) now = segment.colour->attribute;
      for (const char c : segment.text) {
        if (!open || spanColour != now) {
          if (open) out += "</span>";
          openSpan(out, now);
          spanColour = now;
          open = true;
        }
        appendEscaped(out, cp437ToUnicode(static_cast<std::uint8_t>(c)));
      }
    }
    if (open) out += "</span>";
    out += '\n';
  }
  return out;
}

// Money as the bulletin's columns show it: «$148,422.00».
std::string money(std::int32_t value) {
  static const CompiledTemplate kMoney("$$,###,###,###.##");
  return trimmed(kMoney.render({value}));
}

const char* const kStyle =
    "html{background:#000}"
    "body{margin:0;padding:1rem;background:#000;color:#aaaaaa;"
    "font-family:\"DejaVu Sans Mono\",\"Liberation Mono\",Consolas,\"Courier New\",monospace}"
    ".page{max-width:100%;overflow-x:auto}"
    "pre{display:inline-block;margin:0;font:inherit;font-size:16px;line-height:1.1}"
    ".sr{position:absolute;width:1px;height:1px;margin:-1px;padding:0;overflow:hidden;"
    "clip:rect(0 0 0 0);white-space:nowrap;border:0}";

std::string paletteStyle() {
  std::string css;
  for (int i = 0; i < 16; ++i) css += ".f" + std::to_string(i) + "{color:" + kPalette[i] + "}";
  for (int i = 0; i < 8; ++i) {
    css += ".b" + std::to_string(i) + "{background:" + kPalette[i] + "}";
  }
  return css;
}

}  // namespace

std::string htmlText(const std::string& cp437) {
  std::string out;
  for (char c : cp437) appendEscaped(out, cp437ToUnicode(static_cast<std::uint8_t>(c)));
  return out;
}

std::string standingsHtml(const std::vector<PageLine>& shown, const WebFacts& facts) {
  const BulletinInput& in = facts.bulletin;
  const std::string board = htmlText(in.config.systemName);
  std::string page =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      "<title>Current Standings on " +
      board + " for QuorvaneExchange</title>\n<style>" + kStyle + paletteStyle() +
      "</style>\n</head>\n<body>\n<main>\n";
  // The picture for the eye; the same values below for a screen reader.
  page +=
      "<div class=\"page\"><pre aria-hidden=\"true\">" + colouredBlock(shown) + "</pre></div>\n";
  page += "<div class=\"sr\">\n<h1>Current Standings on " + board +
          " for QuorvaneExchange</h1>\n<p>Price for selected stocks at " + facts.time + " on " +
          facts.date + ":</p>\n<ul>\n";
  for (const auto& f : in.featured) {
    page += "<li>" + htmlText(shownField(f.symbol, kSymbolWidth)) + " " + jsonNumber(f.price, 2) +
            "</li>\n";
  }
  page += "</ul>\n<h2>Today's top news story</h2>\n<p>" + htmlText(in.news.topNews) +
          "</p>\n<h2>Quorvane index for the past five days</h2>\n<ul>\n";
  const char* const days[] = {"Today", "Yesterday", "2 days ago", "3 days ago", "4 days ago"};
  for (std::size_t d = 0; d < in.news.indexHistory.size(); ++d) {
    page +=
        std::string("<li>") + days[d] + ": " + jsonNumber(in.news.indexHistory[d], 3) + "</li>\n";
  }
  page += "</ul>\n<table>\n<caption>Player standings on " + board +
          "</caption>\n<thead><tr><th scope=\"col\">Rank</th><th scope=\"col\">Player</th>"
          "<th scope=\"col\">Last date traded</th><th scope=\"col\">Today's net worth</th>"
          "<th scope=\"col\">Yesterday's net worth</th><th scope=\"col\">Percent change</th>"
          "</tr></thead>\n<tbody>\n";
  for (std::size_t i = 0; i < listed(in); ++i) {
    const ScoreRow& row = in.rows[i];
    const Standing standing = standingOf(row);
    page += "<tr><td>" + std::to_string(i + 1) + "</td><th scope=\"row\">" +
            htmlText(shownField(row.player.name, kNameWidth)) + "</th><td>" +
            htmlText(shownField(shortTradeDate(row.player.lastTradeDate), kDateWidth)) +
            "</td><td>" + money(row.netWorth) + "</td><td>";
    if (standing == Standing::Ranked) {
      page += money(row.yesterdayWorth) + "</td><td>" + jsonNumber(row.percentChange, 1) + "%";
    } else {
      page += standing == Standing::NewTrader ? "New Trader" : "Busted Trader";
      page += "</td><td>N/A";
    }
    page += "</td></tr>\n";
  }
  page += "</tbody>\n</table>\n</div>\n</main>\n</body>\n</html>\n";
  return page;
}

}  // namespace qx
