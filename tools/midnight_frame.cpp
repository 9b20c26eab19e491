// midnight_frame: runs MIDNIGHT's maintenance in the current folder with the
// clock fixed, and writes the screen it shows while it records the day's
// changes (or finds the update already done) as an ANSI file of CP437 bytes,
// for tools/make-pictures.sh to render.
//
//   midnight_frame MM-DD-YYYY HH:MM:SS OUT.ANS

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "game/run_error.h"
#include "midnight/maintenance_run.h"
#include "run/run_seams.h"
#include "screen/ansi_screen.h"
#include "screen/presenter.h"

namespace {

class FixedClock : public qx::Clock {
 public:
  FixedClock(std::string date, std::string time) : date_(std::move(date)), time_(std::move(time)) {}
  std::string dateText() override { return date_; }
  std::string timeText() override { return time_; }
  long secondsSinceMidnight() override {
    return std::stol(time_.substr(0, 2)) * 3600 + std::stol(time_.substr(3, 2)) * 60 +
           std::stol(time_.substr(6, 2));
  }

 private:
  std::string date_, time_;
};

class RecordingPresenter : public qx::ScreenPresenter {
 public:
  void show(const qx::TextScreen& screen) override { screens.push_back(screen); }
  void pause(int) override {}
  std::vector<qx::TextScreen> screens;
};

std::string text(const qx::TextScreen& screen, int row, int column, std::size_t length) {
  std::string t;
  for (int c = column; c < column + static_cast<int>(length) && c <= qx::kScreenColumns; ++c) {
    t.push_back(static_cast<char>(screen.at(row, c).character));
  }
  return t;
}

// The first screen with one of the run's last status texts at the status place.
const qx::TextScreen* lastStatusScreen(const std::vector<qx::TextScreen>& screens) {
  for (const auto& s : screens) {
    for (const std::string status : {"Recording changes...", "Update already done for today"}) {
      if (text(s, 15, 20, status.size()) == status) return &s;
    }
  }
  return nullptr;
}

// Every row placed with its own cursor move, so a renderer never has to guess
// where a full 80-column row wraps. Bright foregrounds are bold, the blink bit
// is blink, as ANSI art viewers read them. A character byte that a viewer
// would act on (tab, line feed, return, end of file, escape) shows as a blank,
// as a NUL does.
std::string ansiFile(const qx::TextScreen& screen) {
  std::string out = "\x1b[0m\x1b[2J";
  int current = -1;
  for (int row = 1; row <= qx::kScreenRows; ++row) {
    out += "\x1b[" + std::to_string(row) + ";1H";
    for (int column = 1; column <= qx::kScreenColumns; ++column) {
      const qx::Cell& cell = screen.at(row, column);
      if (cell.attribute != current) {
        const int fg = cell.attribute & 15;
        const int bg = (cell.attribute >> 4) & 7;
        out += "\x1b[0;";
        if (fg & 8) out += "1;";
        if (cell.attribute & 128) out += "5;";
        out += std::to_string(30 + qx::ansiColour(fg & 7)) + ";" +
               std::to_string(40 + qx::ansiColour(bg)) + "m";
        current = cell.attribute;
      }
      const std::uint8_t c = cell.character;
      const bool acted = c == 0 || c == 9 || c == 10 || c == 13 || c == 26 || c == 27;
      out.push_back(static_cast<char>(acted ? ' ' : c));
    }
  }
  return out + "\x1b[0m";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: midnight_frame MM-DD-YYYY HH:MM:SS OUT.ANS\n");
    return qx::kExitUsage;
  }
  FixedClock clock(argv[1], argv[2]);
  qx::SeededRandom random;
  RecordingPresenter presenter;
  qx::MaintenanceEnv env{{clock, random}, presenter};
  try {
    qx::runMaintenance(env);
  } catch (const qx::RunError& e) {
    std::fprintf(stderr, "%s\n", e.report("midnight_frame").c_str());
    return e.exitStatus();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "midnight_frame: %s\n", e.what());
    return qx::kExitIoError;
  }
  const qx::TextScreen* frame = lastStatusScreen(presenter.screens);
  if (!frame) {
    std::fprintf(stderr, "midnight_frame: no screen showed the last status text\n");
    return qx::kExitDataError;
  }
  const std::string bytes = ansiFile(*frame);
  std::FILE* file = std::fopen(argv[3], "wb");
  bool written = file && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  if (file && std::fclose(file) != 0) written = false;
  if (!written) {
    std::fprintf(stderr, "midnight_frame: %s: cannot be written\n", argv[3]);
    return qx::kExitCantCreate;
  }
  return qx::kExitOk;
}
