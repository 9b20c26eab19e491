#include "run/run_seams.h"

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
  platform::LocalTime t = localNow(true);
  // Rounded up past midnight, the time would name the start of the day that
  // the date, read next, has not reached: 00:00:00 beside 12-21 is 24 hours
  // early. The last half second of a day stays in it.
  if (t.hour == 0 && t.minute == 0 && t.second == 0 && localNow(false).hour == 23) {
    t.hour = 23;
    t.minute = 59;
    t.second = 59;
  }
  char text[40];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", t.hour, t.minute, t.second);
  return text;
}

long SystemClock::secondsSinceMidnight() {
  const platform::LocalTime t = localNow(false);
  return t.hour * 3600L + t.minute * 60L + t.second;
}

std::uint64_t clockSeed(const std::string& dateText, long secondsSinceMidnight, long nanoseconds) {
  // The date's digits as one number (YYYYMMDD), then the second of the day,
  // then the nanosecond: distinct moments give distinct seeds.
  std::uint64_t date = 0;
  if (dateText.size() == 10) {
    for (std::size_t i : {6u, 7u, 8u, 9u, 0u, 1u, 3u, 4u}) {
      const char c = dateText[i];
      date = date * 10 + static_cast<std::uint64_t>(c >= '0' && c <= '9' ? c - '0' : 0);
    }
  }
  return (date * 86400 + static_cast<std::uint64_t>(secondsSinceMidnight)) * 1000000000ULL +
         static_cast<std::uint64_t>(nanoseconds);
}

std::uint64_t SystemClock::seed() {
  platform::LocalTime t;
  if (fixedClock(t)) return clockSeed(dateText(), secondsSinceMidnight(), 0);
  t = platform::localTime(false);
  char date[40];
  std::snprintf(date, sizeof date, "%02d-%02d-%04d", t.month, t.day, t.year);
  return clockSeed(date, t.hour * 3600L + t.minute * 60L + t.second, t.nanosecond);
}

StdoutProgress::StdoutProgress() : terminal_(platform::stdoutIsConsole()) {}

void StdoutProgress::clear() {
  if (terminal_) platform::clearConsole();
}

void StdoutProgress::writeLine(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
}

}  // namespace qx
