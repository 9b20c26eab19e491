#include "screen/ansi_screen.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <vterm.h>

#include <csignal>

#include "midnight/window_layouts.h"
#include "platform/posix_console.h"
#include "screen/cp437.h"
#include "screen/presenter.h"
#include "window/draw_window.h"
#include "window/primitives.h"

namespace qx {
namespace {

TEST(AnsiColour, SwapsBitsZeroAndTwo) {
  // PC colours hold blue in bit 0 and red in bit 2, ANSI the reverse: PC 1 gives 34 and PC 4 gives
  // 31, while green, 2, stays 32. The bright half starts from 90.
  const int expected[16] = {30, 34, 32, 36, 31, 35, 33, 37, 90, 94, 92, 96, 91, 95, 93, 97};
  for (int pc = 0; pc < 16; ++pc) {
    SCOPED_TRACE(pc);
    EXPECT_EQ(sgrFor(static_cast<std::uint8_t>(pc)),
              "\x1b[0;" + std::to_string(expected[pc]) + ";40m");
  }
  // 0x9F is foreground 15 (97), background 1 (44) and the top bit, which adds the 5 for blinking.
  EXPECT_EQ(sgrFor(0x9F), "\x1b[0;97;44;5m");
  EXPECT_EQ(sgrFor(0xCF), "\x1b[0;97;41;5m");
  // 59 is 0x3B: foreground 11 (96) on background 3 (46), without blinking.
  EXPECT_EQ(sgrFor(59), "\x1b[0;96;46m");
}

TEST(Cp437, TableSpotChecks) {
  EXPECT_EQ(cp437ToUnicode(201), U'\u2554');
  EXPECT_EQ(cp437ToUnicode(205), U'\u2550');
  EXPECT_EQ(cp437ToUnicode(176), U'\u2591');
  EXPECT_EQ(cp437ToUnicode(240), U'\u2261');
  // Byte 1 is expected as its picture, a smiling face, and not as a control character.
  EXPECT_EQ(cp437ToUnicode(1), U'\u263A');
  EXPECT_EQ(cp437ToUnicode('A'), U'A');
  EXPECT_EQ(cp437ToUnicode(255), U'\u00A0');
  std::string s;
  appendUtf8(s, U'\u2554');
  EXPECT_EQ(s, "\xE2\x95\x94");
}

// A real terminal emulator fed the presenter's bytes.
class Emulator {
 public:
  // UTF-8 mode is needed because the characters arrive as UTF-8. The reset comes last and leaves
  // the screen blank before the first feed.
  Emulator(int rows, int columns) : rows_(rows), columns_(columns), vt_(vterm_new(rows, columns)) {
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_enable_altscreen(screen_, 1);
    vterm_screen_reset(screen_, 1);
  }
  // Frees screen_ too, which belongs to vt_.
  ~Emulator() { vterm_free(vt_); }
  void feed(const std::string& bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }

  // Every visible cell compared with the model: character, colours and blink.
  void expectShows(const TextScreen& model) {
    int mismatches = 0;
    // Compares only the area that emulator and model share, which lets a 24-row terminal be
    // checked against a taller model.
    for (int r = 0; r < rows_ && r < kScreenRows; ++r) {
      for (int c = 0; c < columns_ && c < kScreenColumns; ++c) {
        VTermScreenCell cell;
        vterm_screen_get_cell(screen_, VTermPos{r, c}, &cell);
        // The emulator counts rows and columns from 0, the model from 1.
        const Cell& want = model.at(r + 1, c + 1);
        // The low four bits are the foreground, the next three the background and bit 128 the
        // blinking. Attribute 31 gives 15 on 1, which the emulator should hold as index 15 on
        // index 4.
        const int fg = want.attribute & 15, bg = (want.attribute >> 4) & 7;
        const int wantFg = (fg & 8) + ansiColour(fg & 7);
        bool ok = cell.chars[0] == static_cast<std::uint32_t>(cp437ToUnicode(want.character)) &&
                  VTERM_COLOR_IS_INDEXED(&cell.fg) && cell.fg.indexed.idx == wantFg &&
                  VTERM_COLOR_IS_INDEXED(&cell.bg) && cell.bg.indexed.idx == ansiColour(bg) &&
                  static_cast<bool>(cell.attrs.blink) == static_cast<bool>(want.attribute & 128);
        // Every mismatch is counted, but only the first five are described, so a shifted screen
        // does not flood the log.
        if (!ok && ++mismatches <= 5) {
          ADD_FAILURE() << "cell " << r + 1 << "," << c + 1 << ": U+" << std::hex << cell.chars[0]
                        << " fg " << std::dec << int(cell.fg.indexed.idx) << " bg "
                        << int(cell.bg.indexed.idx) << ", want byte " << int(want.character)
                        << " attribute " << int(want.attribute);
        }
      }
    }
    EXPECT_EQ(mismatches, 0);
  }

 private:
  int rows_, columns_;
  VTerm* vt_;
  VTermScreen* screen_;
};

TEST(ScreenDifference, ReproducesTheModelInARealTerminal) {
  Emulator term(25, 80);
  term.feed(terminalEnterSequence());
  TextScreen screen;
  WindowSpec title = titleWindow();
  std::optional<TextScreen> shown;
  // Keeps the last screen sent and feeds only the difference to it. The first call has no earlier
  // screen to compare with.
  auto show = [&](const TextScreen& s) {
    term.feed(screenDifference(shown, s));
    shown = s;
  };
  drawWindow(screen, title, show);
  term.expectShows(screen);
  WindowSpec phase = phaseWindow(kRed, "Reading Player Information");
  drawWindow(screen, phase, show);
  // The 128 bit gives expectShows blinking text to compare.
  putText(screen, "Update already done for today", 15, 20, makeAttribute(15, 4) | 128);
  show(screen);
  term.expectShows(screen);
  int passes = 0;
  dissolveScreen(screen, makeAttribute(15, 4), [&](const TextScreen& s) {
    // Only the fourth pass is sent, to check a half-dissolved screen. The show after the loop must
    // then bridge all the remaining passes in one difference.
    if (++passes == 4) {
      show(s);
      term.expectShows(s);
    }
  });
  show(screen);
  term.expectShows(screen);
}

TEST(ScreenDifference, WritesOnlyChangedCells) {
  TextScreen a;
  TextScreen b = a;
  EXPECT_EQ(screenDifference(a, b), "");
  putText(b, "Hi", 3, 5, 31);
  // Attribute 31 is bright white on blue, hence 97;44.
  EXPECT_EQ(screenDifference(a, b), "\x1b[3;5H\x1b[0;97;44mHi");
  putText(b, "!", 3, 8, 31);
  // Column 7 is unchanged, so the cursor jumps over it to column 8. The colour is not repeated
  // because it is still in force.
  EXPECT_EQ(screenDifference(a, b), "\x1b[3;5H\x1b[0;97;44mHi\x1b[3;8H!");
}

TEST(ScreenDifference, ClipsToASmallerTerminal) {
  Emulator term(24, 80);
  TextScreen screen;
  WindowSpec title = titleWindow();
  drawWindow(screen, title);
  // The size arguments must hold back row 25: a terminal stops a cursor move at its last row, so
  // that row would overwrite row 24.
  term.feed(terminalEnterSequence() + screenDifference(std::nullopt, screen, 24, 80));
  term.expectShows(screen);  // rows 1-24 in place: nothing scrolled
}

// A terminal presenter writing into a pipe, read back without waiting.
class PipedPresenter : public ::testing::Test {
 protected:
  void SetUp() override {
    // The pipe's reading end does not block, so drain can stop when nothing is left. The larger
    // buffer holds whole screens, since nobody reads while the presenter is writing.
    ASSERT_EQ(::pipe(fds_), 0);
    ::fcntl(fds_[0], F_SETFL, O_NONBLOCK);
    ::fcntl(fds_[0], F_SETPIPE_SZ, 1 << 20);
  }
  void TearDown() override {
    ::close(fds_[0]);
    ::close(fds_[1]);
  }
  std::string drain() {
    std::string bytes;
    char buffer[4096];
    ssize_t n;
    // The writing end is still open, so an empty pipe gives -1 here and not an end of file; that
    // ends the loop.
    while ((n = ::read(fds_[0], buffer, sizeof buffer)) > 0)
      bytes.append(buffer, static_cast<std::size_t>(n));
    return bytes;
  }
  int terminal() const { return fds_[1]; }

 private:
  int fds_[2] = {-1, -1};
};

// Does nothing; the test only needs an address it can recognise later.
extern "C" void callersOwnHandler(int) {}

using Handler = void (*)(int);
Handler handlerOf(int signal) {
  struct sigaction now {};
  // With a null new action, sigaction only reports the current one.
  sigaction(signal, nullptr, &now);
  return now.sa_handler;
}

TEST_F(PipedPresenter, LeavesIgnoredSignalsAloneAndRestoresWhatItFound) {
  struct Found {
    const char* name;
    Handler handler;
  };
  const Found found[] = {
      {"default", SIG_DFL}, {"ignored", SIG_IGN}, {"a handler of the caller", callersOwnHandler}};
  const int signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGCONT};
  for (const auto& f : found) {
    SCOPED_TRACE(f.name);
    for (int s : signals) ::signal(s, f.handler);
    {
      TerminalPresenter presenter(terminal(), false);
      for (int s : signals) {
        SCOPED_TRACE(s);
        if (f.handler == SIG_IGN) {
          EXPECT_EQ(handlerOf(s), SIG_IGN);
        } else {
          // A signal that was not ignored must now have a handler of the presenter's own.
          EXPECT_NE(handlerOf(s), f.handler);
        }
      }
      if (f.handler == SIG_IGN) std::raise(SIGINT);  // and an ignored one is really ignored
      // Restored by hand, so the handlers can be checked while the presenter still exists. Its
      // destructor runs afterwards and must not write the restore sequence again, as the final
      // drain shows.
      presenter.restore();
      for (int s : signals) {
        SCOPED_TRACE(s);
        EXPECT_EQ(handlerOf(s), f.handler);
      }
    }
    // Puts the defaults back so that neither the next round nor a later test inherits these
    // handlers.
    for (int s : signals) ::signal(s, SIG_DFL);
  }
  // One enter and one restore for each of the three rounds, with no screen between them.
  EXPECT_EQ(drain(), terminalEnterSequence() + terminalRestoreSequence() + terminalEnterSequence() +
                         terminalRestoreSequence() + terminalEnterSequence() +
                         terminalRestoreSequence());
}

TEST_F(PipedPresenter, ContinuingRepaintsTheLastScreenAndTheNextShowRepaintsAll) {
  TextScreen screen;
  WindowSpec title{
      2, 2, 24, 77, 2, 15, 1, -1, -2, 11, "QuorvaneExchange - Daily Maintenance Module", 0, -1};
  drawWindow(screen, title);
  {
    TerminalPresenter presenter(terminal(), false);
    presenter.show(screen);
    presenter.show(screen);
    const std::string shown = drain();
    // The second show of the same screen must add nothing, so one full paint is expected after the
    // enter sequence.
    EXPECT_EQ(shown, terminalEnterSequence() + screenDifference(std::nullopt, screen));

    // In a single-threaded process, raise returns only after the handler has run, so the repaint
    // can be read at once.
    std::raise(SIGCONT);  // as after a stop: the terminal is entered and painted again
    const std::string repaint = drain();
    ASSERT_EQ(repaint.rfind(terminalEnterSequence(), 0), 0u);
    Emulator term(25, 80);
    term.feed(shown);
    // Stands for output that spoiled the screen during the stop; the repaint must cover it
    // completely.
    term.feed("\x1b[1;1H\x1b[0;31;42mgarbage the shell wrote meanwhile");
    term.feed(repaint);
    term.expectShows(screen);

    // The next show writes every cell, whatever the terminal did meanwhile.
    presenter.show(screen);
    // A full paint although the screen has not changed: after a continue, the last screen sent no
    // longer counts as known. The show after it is back to writing differences, here none.
    EXPECT_EQ(drain(), screenDifference(std::nullopt, screen));
    presenter.show(screen);
    EXPECT_EQ(drain(), "");
  }
  // The presenter has gone out of scope, and its destructor has written the restore sequence.
  EXPECT_EQ(drain(), terminalRestoreSequence());
  EXPECT_EQ(handlerOf(SIGCONT), SIG_DFL);
}

}  // namespace
}  // namespace qx
