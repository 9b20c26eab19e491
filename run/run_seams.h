#pragma once
// The clock, the random source and the progress lines, reached through small
// interfaces so that a run can be driven with a fixed date, time and draws.

#include <cstdint>
#include <random>
#include <string>
#include <string_view>

namespace qx {

// What starts the random generator: the whole clock, the date as well as
// the time of day and its fraction of a second, so that nights started at the
// same time of day (cron's 00:05) still draw differently, while a run at the
// same moment of the same date draws the same.
//   clockSeed("12-22-2026", 300, 0) != clockSeed("12-23-2026", 300, 0)
std::uint64_t clockSeed(const std::string& dateText, long secondsSinceMidnight, long nanoseconds);

class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::string dateText() = 0;  // MM-DD-YYYY
  virtual std::string timeText() = 0;  // HH:MM:SS, 24-hour clock
  virtual long secondsSinceMidnight() = 0;
  // The seed for this moment; a clock without fractions of a second has none.
  virtual std::uint64_t seed() { return clockSeed(dateText(), secondsSinceMidnight(), 0); }
};

class RandomSource {
 public:
  virtual ~RandomSource() = default;
  virtual void seed(std::uint64_t value) = 0;
  virtual double next() = 0;  // 0 <= r < 1
};

class ProgressOutput {
 public:
  virtual ~ProgressOutput() = default;
  virtual void clear() = 0;
  virtual void writeLine(std::string_view text) = 0;
};

// The local clock of the machine.
class SystemClock : public Clock {
 public:
  std::string dateText() override;
  std::string timeText() override;
  long secondsSinceMidnight() override;
  std::uint64_t seed() override;
};

// A 64-bit Mersenne Twister; each draw takes 53 bits, so r is always below 1.
class SeededRandom : public RandomSource {
 public:
  void seed(std::uint64_t value) override { engine_.seed(value); }
  double next() override { return static_cast<double>(engine_() >> 11) * 0x1p-53; }

 private:
  std::mt19937_64 engine_{0};
};

// Standard output; the screen is cleared only when it is a terminal.
class StdoutProgress : public ProgressOutput {
 public:
  StdoutProgress();
  void clear() override;
  void writeLine(std::string_view text) override;

 private:
  bool terminal_;
};

}  // namespace qx
