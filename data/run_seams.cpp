#include "data/run_seams.h"

#include <unistd.h>

#include <cstdio>
#include <ctime>

namespace qx {

namespace {
std::tm localNow(int roundSeconds) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  time_t seconds = now.tv_sec;
  if (roundSeconds && now.tv_nsec >= 500000000L) ++seconds;
  std::tm local{};
  localtime_r(&seconds, &local);
  return local;
}
}  // namespace

std::string SystemClock::dateText() {
  std::tm t = localNow(0);
  char text[40];
  std::snprintf(text, sizeof text, "%02d-%02d-%04d", t.tm_mon + 1, t.tm_mday, t.tm_year + 1900);
  return text;
}

std::string SystemClock::timeText() {
  std::tm t = localNow(1);
  char text[40];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", t.tm_hour, t.tm_min, t.tm_sec);
  return text;
}

long SystemClock::secondsSinceMidnight() {
  std::tm t = localNow(0);
  return t.tm_hour * 3600L + t.tm_min * 60L + t.tm_sec;
}

bool stdoutIsTerminal() {
  return ::isatty(STDOUT_FILENO) == 1;
}

StdoutConsole::StdoutConsole() : terminal_(stdoutIsTerminal()) {}

void StdoutConsole::clear() {
  if (terminal_) std::fputs("\x1b[H\x1b[2J", stdout);
}

void StdoutConsole::writeLine(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
}

}  // namespace qx
