#include "tallygen/bulletins.h"

#include <gtest/gtest.h>
#include <iconv.h>
#include <unistd.h>

#include <deque>
#include <set>
#include <sstream>

#include "game/run_error.h"
#include "tallygen/bulletin_paths.h"
#include "tallygen/cp437_bytes.h"
#include "tallygen/html_page.h"
#include "tallygen/json_file.h"
#include "tests/test_support.h"

namespace qx {
namespace {

// A row's fields are views, as the player file's bytes back them in a run;
// the texts the tests make live here as long as the tests.
std::string_view kept(std::string_view text) {
  static std::deque<std::string> texts;
  return texts.emplace_back(text);
}

ScoreRow row(std::string_view name, std::string_view date, std::int32_t worth,
             std::int32_t yesterday, float percent) {
  ScoreRow r;
  r.player.name = kept(name);
  r.player.lastTradeDate = kept(date);
  r.netWorth = worth;
  r.yesterdayWorth = yesterday;
  r.percentChange = percent;
  return r;
}

struct SmallGame {
  ScoreboardConfig config{"Test BBS", "PLAIN.TXT", "COLOR.ANS", 5, "", ""};
  FeaturedStocks featured{{{1, "XYZ", 12.5f},
                           {2, "ABCDE", 1000.0f},
                           {3, "Q", 0.5f},
                           {4, "MMM", 999.99f},
                           {5, "K2", 7.0f}}};
  DayNews news{"Rates cut, markets up", {1.5f, 151.5f, 100.0f, 50.25f, 0.0f}};
  std::vector<ScoreRow> rows{row("Alice Smith", "03-14-1996", 1234567, 1200000, 2.9f),
                             row("Bob", "03-15-1996", 50000, -1, -1),
                             row("A Very Long Player Name Exceeding", "", 0, 0, -1),
                             row("Eve\x1bX", "12-01-2026", 100, -5, -1),
                             row("Fall", "01-01-2000", 0, 1000, -100.0f)};
  test::FixedClock clock{"12-22-2026", "23:59:58"};
  BulletinInput input(float playerCount) {
    return BulletinInput{config, featured, news, playerCount, rows};
  }
};

TEST(Bulletins, SmallGamePagesMatchTheirGoldenFiles) {
  SmallGame game;
  Bulletins pages = buildBulletins(game.input(5), game.clock);
  test::expectGolden("small_game.txt", pages.plain);
  test::expectGolden("small_game.ans", pages.colour);
}

TEST(Bulletins, NoListedPlayers) {
  SmallGame game;
  Bulletins pages = buildBulletins(game.input(0), game.clock);
  test::expectGolden("no_players.txt", pages.plain);
  test::expectGolden("no_players.ans", pages.colour);
}

// The visible text of a colour line: each colour sequence ({27}[, the
// parameters the page uses, "m") removed. Any other use of ESC fails the test.
std::string visible(const std::string& line) {
  static const std::set<std::string> kParameters = {"0",  "1",  "31", "32", "33",
                                                    "34", "35", "36", "37", "47"};
  std::string out;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] != '\x1b') {
      out.push_back(line[i]);
      continue;
    }
    const std::size_t end = line.find('m', i);
    if (line.compare(i, 2, "\x1b[") != 0 || end == std::string::npos) {
      ADD_FAILURE() << "no colour sequence at byte " << i << " of «" << line << "»";
      return out;
    }
    std::istringstream parameters(line.substr(i + 2, end - i - 2));
    for (std::string p; std::getline(parameters, p, ';');) {
      EXPECT_EQ(kParameters.count(p), 1u) << "parameter «" << p << "» in «" << line << "»";
    }
    i = end;
  }
  return out;
}

std::vector<std::string> lines(const std::string& page) {
  std::string rest;
  std::vector<std::string> out = test::splitCrlf(page, &rest);
  EXPECT_EQ(rest, "") << "nothing may follow the last line end";
  return out;
}

// On the golden game's pages the colour page shows what the plain page shows,
// line for line: a line of both pages is the plain line once its colour
// sequences are removed, and a line that only one page has shows nothing.
TEST(Bulletins, ColourPageShowsThePlainPage) {
  struct Case {
    float playerCount;
    std::size_t listed;
  };
  for (const Case c : {Case{5, 5}, Case{0, 0}, Case{2.5f, 2}}) {
    SCOPED_TRACE("player count " + std::to_string(c.playerCount));
    SmallGame game;
    const Bulletins pages = buildBulletins(game.input(c.playerCount), game.clock);
    const std::vector<std::string> plain = lines(pages.plain), colour = lines(pages.colour);

    std::vector<OnPages> layout;
    for (const PageLine& l : headLines(game.input(c.playerCount), game.clock)) {
      layout.push_back(l.on);
    }
    layout.insert(layout.end(), c.listed, OnPages::Both);  // the standings rows
    for (const PageLine& l : closingLines()) layout.push_back(l.on);

    std::size_t p = 0, k = 0;  // the next plain and colour line
    for (const OnPages on : layout) {
      SCOPED_TRACE("plain line " + std::to_string(p + 1) + ", colour line " +
                   std::to_string(k + 1));
      const bool onPlain = on != OnPages::ColourOnly, onColour = on != OnPages::PlainOnly;
      ASSERT_LE(p + (onPlain ? 1 : 0), plain.size());
      ASSERT_LE(k + (onColour ? 1 : 0), colour.size());
      if (onPlain && onColour) {
        EXPECT_EQ(visible(colour[k++]), plain[p++]);
      } else if (onPlain) {
        EXPECT_EQ(plain[p++], " ");
      } else {
        EXPECT_EQ(visible(colour[k++]), "");
      }
    }
    EXPECT_EQ(p, plain.size());
    EXPECT_EQ(k, colour.size());
  }
}

// Each named byte is the glyph its name says, as the C library's own code
// page 437 converter has it.
TEST(Cp437Names, NameTheGlyphsTheyShow) {
  struct Case {
    char byte;
    const char* glyph;
  };
  const Case cases[] = {
      {cp437::kDoubleTopLeft, "╔"},    {cp437::kDoubleTopRight, "╗"},
      {cp437::kDoubleBottomLeft, "╚"}, {cp437::kDoubleBottomRight, "╝"},
      {cp437::kDoubleHorizontal, "═"}, {cp437::kDoubleVertical, "║"},
      {cp437::kDoubleTeeDown, "╦"},    {cp437::kDoubleTeeUp, "╩"},
      {cp437::kDoubleTeeRight, "╠"},   {cp437::kDoubleTeeLeft, "╣"},
      {cp437::kLightShade, "░"},       {cp437::kMediumShade, "▒"},
      {cp437::kDarkShade, "▓"},        {cp437::kIdenticalTo, "≡"},
  };
  iconv_t cd = iconv_open("UTF-8", "IBM437");
  ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1)) << "the C library cannot convert code page 437";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.glyph);
    char in = c.byte, out[8] = {};
    char* inPtr = &in;
    char* outPtr = out;
    std::size_t inLeft = 1, outLeft = sizeof out - 1;
    ASSERT_NE(iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft), static_cast<std::size_t>(-1));
    EXPECT_STREQ(out, c.glyph) << "byte " << static_cast<int>(static_cast<unsigned char>(c.byte));
  }
  iconv_close(cd);
}

TEST(Bulletins, ListingCapOfTenAndAHalf) {
  SmallGame game;
  game.rows.clear();
  for (int i = 0; i < 25; ++i) game.rows.push_back(row("P" + std::to_string(i), "", 1, -1, -1));
  Bulletins pages = buildBulletins(game.input(10.5f), game.clock);
  std::vector<std::string> plain = lines(pages.plain);
  EXPECT_EQ(plain[21], "Top 10.5 Player Standings on Test BBS:");
  EXPECT_EQ(plain.size(), 31u + 10u + 1u);
}

TEST(StandingsRows, WorkedExamplesAndRowKinds) {
  EXPECT_EQ(plainStandingsLine(row("Alice Smith", "03-14-1996", 1234567, 1200000, 2.9f)),
            "Alice Smith              03-14-96     $1,234,567.00     $1,200,000.00    2.9%");
  EXPECT_EQ(plainStandingsLine(row("Bob", "03-15-1996", 50000, -1, -1)),
            "Bob                      03-15-96        $50,000.00        New Trader    N/A");
  EXPECT_EQ(colourStandingsLine(row("Alice Smith", "03-14-1996", 1234567, 1200000, 2.9f)),
            "\x1b[1;34mAlice Smith              \x1b[35m03-14-96 \x1b[31m    $1,234,567.00 "
            "\x1b[32m    $1,200,000.00  \x1b[33m  2.9%");
  EXPECT_EQ(shortTradeDate("03-15-1996"), "03-15-96");
  EXPECT_EQ(shortTradeDate("03-15"), "03-1515");
  EXPECT_EQ(shortTradeDate("9"), "99");
  EXPECT_EQ(shortTradeDate(""), "");
  EXPECT_EQ(indexBar(1.5f, '#'), "");
  EXPECT_EQ(indexBar(2.0f, '#'), "#");  // a bar of exactly one block is drawn
  EXPECT_EQ(indexBar(3.99f, '#'), "#");
  EXPECT_EQ(indexBar(100.0f, '#').size(), 50u);
  EXPECT_EQ(indexBar(151.5f, '#').size(), 75u);
  EXPECT_EQ(indexBar(-8.0f, '#'), "");
}

// Player names and trade dates come from callers: an escape byte in either
// never reaches the colour page as a terminal control, in any kind of row.
TEST(Bulletins, AnEscapeInACallersTextIsNeutralised) {
  for (const auto& [yesterday, percent] :
       {std::pair{1000, 5.0f}, std::pair{-1, -1.0f}, std::pair{0, -1.0f}}) {
    SCOPED_TRACE(yesterday);
    const ScoreRow r = row("Eve\x1b[2J", "12-\x1b[5m-2026", 100, yesterday, percent);
    const std::string ansi = colourStandingsLine(r);
    EXPECT_EQ(ansi.find("\x1b[2J"), std::string::npos) << ansi;
    EXPECT_EQ(ansi.find("\x1b[5m"), std::string::npos) << ansi;
    EXPECT_NE(ansi.find("Eve?[2J"), std::string::npos) << ansi;
    EXPECT_EQ(plainStandingsLine(r).find('\x1b'), std::string::npos);
  }
}

class BulletinPaths : public test::ScratchDir {};

TEST_F(BulletinPaths, GameFilesAndOneFileTwiceAreRefused) {
  write("stock.dat", "s");
  write("my.cfg", "c");
  ::symlink("stock.dat", "link.txt");
  ::symlink("TALLYGEN.DAT", "later.lnk");
  struct Case {
    const char *plain, *ansi, *failure, *file;
  };
  const Case cases[] = {
      {"PLAIN.TXT", "COLOR.ANS", "", ""},
      {"PLAIN.TXT", "plain.txt", "File already open", "plain.txt"},
      {"./PLAIN.TXT", "PLAIN.TXT", "File already open", "PLAIN.TXT"},
      {"STOCK.DAT", "COLOR.ANS", "Path/File access error", "STOCK.DAT"},
      {"PLAIN.TXT", "link.txt", "Path/File access error", "link.txt"},
      {"PLAIN.TXT", "./news.DAT", "Path/File access error", "./news.DAT"},  // not there yet
      {"", "", "", ""},                    // an empty path fails when it is written
      {"/dev/null", "/dev/null", "", ""},  // both pages switched off: no file opened twice
      // A link to a game file not made yet is that file all the same.
      {"PLAIN.TXT", "later.lnk", "Path/File access error", "later.lnk"},
      // The configuration is protected under the name it was read by.
      {"MY.CFG", "COLOR.ANS", "Path/File access error", "MY.CFG"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.plain) + " / " + c.ansi);
    const auto check = [&] {
      checkPagePaths({c.plain, c.ansi}, {"stock.dat", "news.dat", "TALLYGEN.DAT", "my.cfg"});
    };
    if (*c.failure == '\0') {
      EXPECT_NO_THROW(check());
    } else {
      test::expectRunError(check, c.failure, c.file, {.exitStatus = kExitCantCreate});
    }
  }
}

// The web page and the JSON file obey the bulletins' rules, among them too.
TEST_F(BulletinPaths, TheWebFilesFollowTheBulletinsRules) {
  write("stock.dat", "s");
  struct Case {
    const char *html, *json, *failure, *file;
  };
  const Case cases[] = {
      {"standings.html", "standings.json", "", ""},
      {"", "", "", ""},  // not configured
      {"STOCK.DAT", "", "Path/File access error", "STOCK.DAT"},
      {"", "./stock.dat", "Path/File access error", "./stock.dat"},
      {"plain.txt", "", "File already open", "plain.txt"},
      {"standings.html", "STANDINGS.HTML", "File already open", "STANDINGS.HTML"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.html) + " / " + c.json);
    const auto check = [&] {
      checkPagePaths({"PLAIN.TXT", "COLOR.ANS", c.html, c.json}, {"stock.dat"});
    };
    if (*c.failure == '\0') {
      EXPECT_NO_THROW(check());
    } else {
      test::expectRunError(check, c.failure, c.file, {.exitStatus = kExitCantCreate});
    }
  }
}

TEST(WebPages, SmallGameFilesMatchTheirGoldenFiles) {
  SmallGame game;
  game.config.htmlPagePath = "STANDING.HTM";
  const BulletinInput input = game.input(5);
  const Bulletins pages = buildBulletins(input, game.clock);
  const WebFacts facts{input, pages.date, pages.time};
  test::expectGolden("small_game.html", standingsHtml(pages.shown, facts));
  test::expectGolden("small_game.json", standingsJson(facts));
}

// The web page shows exactly the plain page's text: its lines, with the
// colour sequences taken out and CP437 turned to Unicode, are those bytes.
TEST(WebPages, TheShownLinesAreThePlainPageInColour) {
  SmallGame game;
  game.config.htmlPagePath = "STANDING.HTM";
  const Bulletins pages = buildBulletins(game.input(5), game.clock);
  std::string plain;
  for (const PageLine& line : pages.shown)
    plain += visible(renderLine(line, BulletinPage::Colour)) + "\r\n";
  EXPECT_EQ(plain, pages.plain);
}

// A name, a news line or a board name from the game files can never become
// markup or break out of a JSON string.
TEST(WebPages, GameTextsAreEscaped) {
  struct Case {
    std::string cp437, html, json;
  };
  const Case cases[] = {
      {"<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;",
       "\"<script>alert(1)</script>\""},
      {"Tom & \"Jerry\" O'Neil", "Tom &amp; &quot;Jerry&quot; O&#39;Neil",
       "\"Tom & \\\"Jerry\\\" O'Neil\""},
      {"back\\slash", "back\\slash", "\"back\\\\slash\""},
      {"Caf\x82 \xdb", "Caf\xc3\xa9 \xe2\x96\x88", "\"Caf\xc3\xa9 \xe2\x96\x88\""},
      // An escape byte is the PC's glyph for it, never a terminal control.
      {std::string("a\x1b[31mb"), "a\xe2\x86\x90[31mb", "\"a\xe2\x86\x90[31mb\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cp437);
    EXPECT_EQ(htmlText(c.cp437), c.html);
    EXPECT_EQ(jsonString(c.cp437), c.json);
  }
  SmallGame game;
  game.config.systemName = "<b>Board</b>";
  game.news.topNews = "</pre><script>x()</script>";
  game.rows[0].player.name = "<img src=x onerror=y>";
  game.config.htmlPagePath = "STANDING.HTM";
  const BulletinInput input = game.input(5);
  const Bulletins pages = buildBulletins(input, game.clock);
  const std::string html = standingsHtml(pages.shown, {input, pages.date, pages.time});
  for (const char* raw : {"<b>", "<script", "<img", "</pre><script"}) {
    EXPECT_EQ(html.find(raw), std::string::npos) << raw;
  }
  EXPECT_NE(html.find("&lt;img src=x onerror=y&gt;"), std::string::npos);
}

}  // namespace
}  // namespace qx
