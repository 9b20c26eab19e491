#include "tallygen/bulletins.h"

#include <cmath>

#include "screen/pc_colour.h"
#include "tallygen/cp437_bytes.h"
#include "tallygen/print_template.h"
#include "tallygen/row_count.h"

namespace qx {

namespace {

constexpr const char* kEnd = "\r\n";

// The colours a segment is set in: after a reset, brightened, or with only
// the foreground changed (the brightness and background in force are part of
// the colour it is shown in).
std::optional<SegmentColour> reset(PcColour foreground, PcColour background = kBlack) {
  return SegmentColour{static_cast<std::uint8_t>(foreground | background << 4), SgrForm::Reset};
}
std::optional<SegmentColour> bright(PcColour foreground) {
  return SegmentColour{static_cast<std::uint8_t>(foreground), SgrForm::Bright};
}
std::optional<SegmentColour> keep(PcColour foreground, PcColour background = kBlack) {
  return SegmentColour{static_cast<std::uint8_t>(foreground | background << 4),
                       SgrForm::Foreground};
}
constexpr std::nullopt_t kInForce = std::nullopt;

std::string repeat(char c, int count) {
  // The count must not be negative, since the cast would make it a huge size.
  return std::string(static_cast<std::size_t>(count), c);
}
std::string blanks(int count) {
  return repeat(' ', count);
}

PageLine both(std::vector<Segment> segments) {
  return {OnPages::Both, std::move(segments)};
}
PageLine blankLine() {
  return both({{kInForce, " "}});
}

// These three strings must stay above the row templates, which read them while being built:
// objects in a file are initialised from top to bottom. Counting its backslashes, the name field
// is 25 characters wide and the date field 8, just enough for «03-15-96».
const std::string kNameField = "\\" + blanks(23) + "\\";
const std::string kDateField = "\\      \\";
const std::string kMoneyField = "$$,###,###,###.##";

// A standings row's template, described once: the plain template is its
// text, the colour template the same with the colour sequences. Both have
// the same fields, so one row's values are laid once for both.
std::vector<Segment> rowTemplate(std::vector<Segment> tail) {
  std::vector<Segment> row = {{bright(kLightBlue), kNameField},
                              {keep(kLightMagenta), kDateField + " "},
                              {keep(kLightRed), kMoneyField + " "}};
  row.insert(row.end(), tail.begin(), tail.end());
  return row;
}

std::size_t fieldCount(std::string_view tmpl) {
  std::size_t count = 0;
  TemplateField field;
  for (std::size_t pos = 0; pos < tmpl.size();) {
    if (!fieldAt(tmpl, pos, field)) {
      ++pos;
      continue;
    }
    ++count;
    pos = field.end;
  }
  return count;
}

// Each template scanned once per run: the whole row for each page, and each
// segment on its own for the web page's row, laid with the same values.
struct RowTemplates {
  explicit RowTemplates(const std::vector<Segment>& description)
      : plain(renderLine(both(description), BulletinPage::Plain)),
        colour(renderLine(both(description), BulletinPage::Colour)) {
    for (const Segment& segment : description) {
      pieces.push_back({segment, fieldCount(segment.text), CompiledTemplate(segment.text)});
    }
  }

  // The row's segments with the laid values in their fields.
  PageLine shown(const LaidValues& laid) const {
    PageLine line;
    LaidValues part;
    std::size_t next = 0;
    for (const Piece& piece : pieces) {
      if (piece.fields == 0) {
        line.segments.push_back(piece.segment);
        continue;
      }
      const auto from = static_cast<std::ptrdiff_t>(next);
      const auto to = static_cast<std::ptrdiff_t>(next + piece.fields);
      part.texts.assign(laid.texts.begin() + from, laid.texts.begin() + to);
      part.fields.assign(laid.fields.begin() + from, laid.fields.begin() + to);
      line.segments.push_back({piece.segment.colour, piece.print.render(part)});
      next += piece.fields;
    }
    return line;
  }

  CompiledTemplate plain, colour;

 private:
  struct Piece {
    Segment segment;
    std::size_t fields;
    CompiledTemplate print;
  };
  std::vector<Piece> pieces;
};
const RowTemplates kNewTraderRow(rowTemplate(
    {{keep(kLightCyan), blanks(7) + "New Trader" + blanks(2)}, {keep(kWhite), blanks(2) + "N/A"}}));
const RowTemplates kBustedTraderRow(rowTemplate({{keep(kLightMagenta),
                                                  blanks(5) + "Busted Trader" + blanks(1)},
                                                 {keep(kWhite), blanks(2) + "N/A"}}));
const RowTemplates kRankedRow(rowTemplate({{keep(kLightGreen), kMoneyField + blanks(2)},
                                           {keep(kYellow), "###.#%"}}));

// A cell is 14 characters wide (2 + 3 + 1 + 6 + 2), so five of them fill the 70 columns inside the
// quote box.
const CompiledTemplate kStockCell("  \\ \\ ###.##  ");
const CompiledTemplate kIndex("####.###");

enum class RowKind { NewTrader, BustedTrader, Ranked };
RowKind rowKind(const ScoreRow& row) {
  // Exactly -1 marks a trader with no worth for yesterday, and exactly 0 one who had nothing left.
  // Anything else is ranked, other negative values included.
  if (row.yesterdayWorth == -1) return RowKind::NewTrader;
  if (row.yesterdayWorth == 0) return RowKind::BustedTrader;
  return RowKind::Ranked;
}

// The text a value holds, made a text first where it is not one.
std::string& textOf(TemplateValue& value) {
  if (!std::holds_alternative<std::string>(value)) value = std::string();
  return std::get<std::string>(value);
}

// A row's values into `values`, whose texts are reused from row to row: the
// name and shortTradeDate's date, each withoutEscape, then the net worths and
// the change for a ranked row.
void rowValuesInto(const ScoreRow& row, std::vector<TemplateValue>& values) {
  const bool ranked = rowKind(row) == RowKind::Ranked;
  values.resize(ranked ? 5 : 3);
  std::string& name = textOf(values[0]);
  name = row.player.name;
  std::string& date = textOf(values[1]);
  const std::string_view traded = row.player.lastTradeDate;
  date.assign(traded.substr(0, 6));
  date.append(traded.substr(traded.size() <= 2 ? 0 : traded.size() - 2));
  for (std::string* text : {&name, &date}) {
    // Most have none: the search finds the first.
    for (std::size_t at = text->find('\x1b'); at != std::string::npos;
         at = text->find('\x1b', at)) {
      (*text)[at] = '?';
    }
  }
  values[2] = row.netWorth;
  if (ranked) {
    values[3] = row.yesterdayWorth;
    values[4] = row.percentChange;
  }
}

std::vector<TemplateValue> rowValues(const ScoreRow& row) {
  std::vector<TemplateValue> values;
  rowValuesInto(row, values);
  return values;
}

const RowTemplates& rowTemplates(const ScoreRow& row) {
  switch (rowKind(row)) {
    case RowKind::NewTrader:
      return kNewTraderRow;
    case RowKind::BustedTrader:
      return kBustedTraderRow;
    case RowKind::Ranked:
      break;
  }
  return kRankedRow;
}

std::string stockCells(const FeaturedStocks& featured) {
  std::string cells;
  for (const auto& f : featured) cells += kStockCell.render({f.symbol, f.price});
  return cells;
}

std::string quoteBoxEdge(char left, char tee, char right) {
  // The braces make a string of the two characters; a plain + between them would add their codes.
  return std::string{left, tee} + repeat(cp437::kDoubleHorizontal, 70) + tee + right;
}

std::string headingBoxEdge(char left, char right) {
  return left + repeat(cp437::kDoubleHorizontal, 55) + right;
}

const std::string kColumnRule =
    repeat(cp437::kDoubleHorizontal, 14) + blanks(10) + repeat(cp437::kDoubleHorizontal, 9) +
    blanks(6) + repeat(cp437::kDoubleHorizontal, 9) + blanks(8) +
    repeat(cp437::kDoubleHorizontal, 11) + blanks(4) + repeat(cp437::kDoubleHorizontal, 7);

// The chart, today first.
struct ChartDay {
  const char* label;
  char bar;
  PcColour barColour;
};
const ChartDay kChartDays[5] = {{"Today      :", cp437::kMediumShade, kLightRed},
                                {"Yesterday  :", cp437::kLightShade, kLightBlue},
                                {"2 Days Ago :", cp437::kDarkShade, kLightMagenta},
                                {"3 Days Ago :", cp437::kMediumShade, kLightGreen},
                                {"4 Days Ago :", cp437::kLightShade, kLightCyan}};

// The chart's line for the index of `daysAgo` days ago.
PageLine chartLine(const DayNews& news, int daysAgo) {
  const ChartDay& day = kChartDays[daysAgo];
  const float v = news.indexHistory[static_cast<std::size_t>(daysAgo)];
  return both({{bright(kYellow), day.label},
               {bright(day.barColour), indexBar(v, day.bar)},
               {bright(kYellow), kIndex.render({v})}});
}

// A line of the heading box between its two sides: the caption is shown in
// its own colour between the two ≡ marks.
PageLine headingBoxLine(PcColour captionColour, const std::string& caption) {
  return both({{kInForce, blanks(10)},
               {bright(kLightGreen), std::string{cp437::kDoubleVertical}},
               {keep(kYellow), blanks(5) + cp437::kIdenticalTo + " "},
               {keep(captionColour), caption},
               {keep(kYellow), cp437::kIdenticalTo + blanks(4)},
               {keep(kLightGreen), std::string{cp437::kDoubleVertical}}});
}

void appendPage(std::string& page, const std::vector<PageLine>& lines, BulletinPage which) {
  const OnPages only = which == BulletinPage::Plain ? OnPages::PlainOnly : OnPages::ColourOnly;
  for (const PageLine& line : lines) {
    if (line.on == OnPages::Both || line.on == only) page += renderLine(line, which) + kEnd;
  }
}

void appendShown(std::vector<PageLine>& shown, const std::vector<PageLine>& lines) {
  for (const PageLine& line : lines) {
    if (line.on != OnPages::ColourOnly) shown.push_back(line);
  }
}

// The standings rows, as standingsLines lays them, onto the pages; one set
// of values, laid texts and line is reused for every row.
void appendStandings(Bulletins& pages, const BulletinInput& in) {
  const bool web = !in.config.htmlPagePath.empty();
  std::vector<TemplateValue> values;
  LaidValues laid;
  std::string colour;
  for (std::size_t i = 1; static_cast<float>(i) <= in.playerCount && i <= in.rows.size(); ++i) {
    const ScoreRow& row = in.rows[i - 1];
    const RowTemplates& templates = rowTemplates(row);
    rowValuesInto(row, values);
    templates.plain.lay(values, laid);
    const std::size_t plainStart = pages.plain.size();
    templates.plain.render(laid, pages.plain);
    pages.plain += kEnd;
    colour.clear();
    templates.colour.render(laid, colour);
    pages.colour += colour;
    pages.colour += kEnd;
    if (web) pages.shown.push_back(templates.shown(laid));
    if (i == 1) {
      // Every row is about as long as the first; the closing lines are short.
      const std::size_t rows = std::min(in.rows.size(), rowsFor(in.playerCount));
      pages.plain.reserve(pages.plain.size() + rows * (pages.plain.size() - plainStart) + 64);
      pages.colour.reserve(pages.colour.size() + rows * (colour.size() + 2) + 64);
      if (web) pages.shown.reserve(pages.shown.size() + rows + 8);
    }
  }
}

}  // namespace

std::string renderLine(const PageLine& line, BulletinPage page) {
  std::string out;
  for (const Segment& s : line.segments) {
    if (page == BulletinPage::Colour && s.colour)
      out += sgrFor(s.colour->attribute, s.colour->form);
    out += s.text;
  }
  return out;
}

std::vector<PageLine> headLines(const BulletinInput& in, Clock& clock, std::string* dateShown,
                                std::string* timeShown) {
  const std::string& system = in.config.systemName;
  const std::string time = clock.timeText();
  const std::string date = clock.dateText();
  if (dateShown) *dateShown = date;
  if (timeShown) *timeShown = time;
  const std::string updated = clock.dateText();  // the heading's date is a reading of its own

  return {
      both({{reset(kRed, kLightGrey), "Current Standings on "},
            {keep(kBlue, kLightGrey), system},
            {keep(kRed, kLightGrey), " for QuorvaneExchange:"},
            {reset(kLightGrey), ""}}),
      blankLine(),
      both({{bright(kLightBlue), "Price for Selected Stocks at " + time + " on " + date}}),
      blankLine(),
      both({{reset(kMagenta),
             quoteBoxEdge(cp437::kDoubleTopLeft, cp437::kDoubleTeeDown, cp437::kDoubleTopRight)}}),
      both({{reset(kMagenta), std::string{cp437::kDoubleTeeRight, cp437::kDoubleTeeLeft}},
            {keep(kGreen), stockCells(in.featured)},
            {keep(kMagenta), std::string{cp437::kDoubleTeeRight, cp437::kDoubleTeeLeft}}}),
      both({{reset(kMagenta), quoteBoxEdge(cp437::kDoubleBottomLeft, cp437::kDoubleTeeUp,
                                           cp437::kDoubleBottomRight)}}),
      blankLine(),
      both({{reset(kGreen), "Today's Top News Story:"}}),
      blankLine(),
      both({{bright(kYellow), in.news.topNews}}),
      blankLine(),
      blankLine(),
      both({{bright(kLightRed), "Quorvane Index for the Past Five Days:"}}),
      blankLine(),
      chartLine(in.news, 4),
      chartLine(in.news, 3),
      chartLine(in.news, 2),
      chartLine(in.news, 1),
      chartLine(in.news, 0),
      // The colour page ends the chart's colours on a line of its own where
      // the plain page has a blank line.
      {OnPages::PlainOnly, {{kInForce, " "}}},
      {OnPages::ColourOnly, {{reset(kLightGrey), ""}}},
      both({{reset(kRed), "Top" + printText(in.playerCount) + "Player Standings on "},
            {bright(kLightBlue), system},
            {reset(kRed), ":"}}),
      blankLine(),
      both({{kInForce, blanks(10)},
            {bright(kLightGreen), headingBoxEdge(cp437::kDoubleTopLeft, cp437::kDoubleTopRight)}}),
      headingBoxLine(kLightMagenta, "QuorvaneExchange                Portfolios "),
      headingBoxLine(kLightRed, "Last Updated" + blanks(20) + updated + " "),
      both({{kInForce, blanks(10)},
            {bright(kLightGreen),
             headingBoxEdge(cp437::kDoubleBottomLeft, cp437::kDoubleBottomRight)}}),
      blankLine(),
      both({{bright(kYellow),
             "Stock Exchange          Last Date       Today's         Yesterday's    Percent"}}),
      both({{bright(kYellow),
             "Portfolio for            Traded        Net Worth         Net Worth     Change"}}),
      both({{reset(kBrown), kColumnRule}}),
  };
}

std::vector<PageLine> closingLines() {
  // The colour page leaves the caller's terminal in its default colours.
  return {blankLine(), {OnPages::ColourOnly, {{reset(kLightGrey), ""}}}};
}

std::string withoutEscape(std::string text) {
  for (char& c : text) {
    // One byte replaces one byte, so the length stays the same and shortTradeDate still cuts at
    // the right places.
    if (c == '\x1b') c = '?';
  }
  return text;
}

std::string shortTradeDate(std::string_view d) {
  std::string date(d.substr(0, 6));
  date += d.substr(d.size() <= 2 ? 0 : d.size() - 2);
  return date;
}

std::string indexBar(float value, char bar) {
  double n = std::floor(static_cast<double>(value) / 2.0);
  // The test comes before the cast, so zero and negative values give no bar instead of a huge
  // count. 57.5 gives 28.75 and so 28 marks; 1.9 gives none.
  return n < 1 ? std::string() : std::string(static_cast<std::size_t>(n), bar);
}

StandingsLines standingsLines(const ScoreRow& row) {
  const RowTemplates& templates = rowTemplates(row);
  // Laid by the plain template but rendered by both, which works only because the two have the
  // same fields in the same order.
  const LaidValues laid = templates.plain.lay(rowValues(row));
  return {templates.plain.render(laid), templates.colour.render(laid)};
}

std::string plainStandingsLine(const ScoreRow& row) {
  return rowTemplates(row).plain.render(rowValues(row));
}

std::string colourStandingsLine(const ScoreRow& row) {
  return rowTemplates(row).colour.render(rowValues(row));
}

Bulletins buildBulletins(const BulletinInput& in, Clock& clock) {
  // Each page reads the clock as its head is written, the plain head first.
  Bulletins pages;
  const std::vector<PageLine> plainHead = headLines(in, clock, &pages.date, &pages.time);
  appendPage(pages.plain, plainHead, BulletinPage::Plain);
  const bool web = !in.config.htmlPagePath.empty();
  if (web) appendShown(pages.shown, plainHead);
  appendPage(pages.colour, headLines(in, clock), BulletinPage::Colour);
  appendStandings(pages, in);
  appendPage(pages.plain, closingLines(), BulletinPage::Plain);
  appendPage(pages.colour, closingLines(), BulletinPage::Colour);
  if (web) appendShown(pages.shown, closingLines());
  return pages;
}

}  // namespace qx
