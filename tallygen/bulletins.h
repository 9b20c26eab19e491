#pragma once
// The two bulletin pages: plain code-page-437 text and the same page with
// ECMA-48 colour sequences, written side by side line by line.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "run/run_seams.h"
#include "screen/ansi_screen.h"
#include "tallygen/config.h"
#include "tallygen/day_news.h"
#include "tallygen/featured_stocks.h"
#include "tallygen/ranking.h"

namespace qx {

struct BulletinInput {
  const ScoreboardConfig& config;
  const FeaturedStocks& featured;
  const DayNews& news;
  float playerCount;  // after the listing cap
  const std::vector<ScoreRow>& rows;
};

// The PC colours a segment is shown in, and the form of the sequence that
// sets them on the colour page.
struct SegmentColour {
  std::uint8_t attribute;  // foreground, background << 4
  SgrForm form;
};

// A bulletin line is described once for every page: visible text in
// segments, each with the colour it is shown in. The colour page writes each
// colour as its sequence, the plain page drops it.
struct Segment {
  std::optional<SegmentColour> colour;  // none: the colour in force
  std::string text;                     // what the caller sees, on every page
};

enum class BulletinPage { Plain, Colour };

// The few lines that one page has and the other lacks say so.
enum class OnPages { Both, PlainOnly, ColourOnly };

struct PageLine {
  OnPages on = OnPages::Both;
  std::vector<Segment> segments;
};

// {{yellow, Bright}, "Today"}, {{light red, Bright}, "▒▒"}} is «{27}[1;33mToday{27}[1;31m▒▒»
// on the colour page and «Today▒▒» on the plain one; the line end is not
// part of it.
std::string renderLine(const PageLine& line, BulletinPage page);

struct Bulletins {
  std::string plain, colour;
  // The plain page's lines in the colour page's colours, for the web page
  // (made only when the configuration names one).
  std::vector<PageLine> shown;
  // The date and time the plain page shows.
  std::string date, time;
};

// The lines above the standings rows: the title, the quotes, the top news,
// the index chart and the table heading, with the date and time read from
// the clock as the page is made.
// `date` and `time`, when given, get what the head shows.
std::vector<PageLine> headLines(const BulletinInput& input, Clock& clock,
                                std::string* date = nullptr, std::string* time = nullptr);

// The lines below the standings rows.
std::vector<PageLine> closingLines();

// Player names and dates come from callers: an ESC byte in them would send
// terminal controls to every reader of a page, so it shows as «?».
std::string withoutEscape(std::string text);

// «03-15-1996» -> «03-15-96»: the first six characters and the last two.
std::string shortTradeDate(std::string_view lastTradeDate);

// floor(v / 2) bytes of `bar`, none when that is below 1.
std::string indexBar(float value, char bar);

// One standings line of each page for a row.
std::string plainStandingsLine(const ScoreRow& row);
std::string colourStandingsLine(const ScoreRow& row);
struct StandingsLines {
  std::string plain, colour;
};
StandingsLines standingsLines(const ScoreRow& row);  // both, the values laid once

// Both pages: the head lines, a standings line per listed row, the closing
// lines, each ended with CR LF.
Bulletins buildBulletins(const BulletinInput& input, Clock& clock);

}  // namespace qx
