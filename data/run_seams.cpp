#include "data/run_seams.h"

#include <cstdio>
#include <cstdlib>

#include "platform/platform.h"

namespace qx {

namespace {

#ifdef QX_TEST_CLOCK_HOOK
// Test builds only (QX_TEST_CLOCK_HOOK): QX_TEST_CLOCK="YYYY-MM-DD HH:MM:SS"
// freezes the clock where no time library can reach the process from outside.
bool fixedClock(platform::LocalTime& t) {
  const char* setting = std::getenv("QX_TEST_CLOCK");
  // All six numbers must be read; a partial match counts as no setting, and the callers then take
  // the platform's time instead.
  return setting && std::sscanf(setting, "%d-%d-%d %d:%d:%d", &t.year, &t.month, &t.day, &t.hour,
                                &t.minute, &t.second) == 6;
}
#else
bool fixedClock(platform::LocalTime&) {
  return false;
}
#endif

platform::LocalTime localNow(bool rounded) {
  platform::LocalTime t;
  if (fixedClock(t)) return t;
  return platform::localTime(rounded);
}

}  // namespace

std::string SystemClock::dateText() {
  const platform::LocalTime t = localNow(false);
  char text[40];
  std::snprintf(text, sizeof text, "%02d-%02d-%04d", t.month, t.day, t.year);
  return text;
}

std::string SystemClock::timeText() {
  const platform::LocalTime t = localNow(true);
  char text[40];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", t.hour, t.minute, t.second);
  return text;
}

long SystemClock::secondsSinceMidnight() {
  const platform::LocalTime t = localNow(false);
  return t.hour * 3600L + t.minute * 60L + t.second;
}

bool stdoutIsTerminal() {
  return platform::stdoutIsConsole();
}

StdoutConsole::StdoutConsole() : terminal_(stdoutIsTerminal()) {}

void StdoutConsole::clear() {
  if (terminal_) platform::clearConsole();
}

void StdoutConsole::writeLine(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
}

}  // namespace qx
