#include "run/run_seams.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace qx {
namespace {

// The clamps in the draws would hide a source that strays outside [0, 1), so
// the real source is held to its range itself, over the seeds a night gives.
TEST(SeededRandom, EveryDrawIsInItsRangeFromEverySeed) {
  for (std::uint64_t seed : std::vector<std::uint64_t>{0, 1, 300, clockSeed("12-22-2026", 300, 0),
                                                       clockSeed("12-31-2099", 86399, 999999999)}) {
    SCOPED_TRACE(seed);
    SeededRandom random;
    random.seed(seed);
    double lowest = 1, highest = 0, sum = 0;
    constexpr int kDraws = 200000;
    for (int i = 0; i < kDraws; ++i) {
      const double r = random.next();
      ASSERT_GE(r, 0.0);
      ASSERT_LT(r, 1.0);
      lowest = std::min(lowest, r);
      highest = std::max(highest, r);
      sum += r;
    }
    // Spread over the whole range, not a part of it.
    EXPECT_LT(lowest, 0.001);
    EXPECT_GT(highest, 0.999);
    EXPECT_NEAR(sum / kDraws, 0.5, 0.01);
  }
}

TEST(SeededRandom, TheSeedDecidesTheDraws) {
  auto firstDraws = [](std::uint64_t seed) {
    SeededRandom random;
    random.seed(seed);
    std::vector<double> draws;
    for (int i = 0; i < 31; ++i) draws.push_back(random.next());
    return draws;
  };
  EXPECT_EQ(firstDraws(300), firstDraws(300));
  EXPECT_NE(firstDraws(300), firstDraws(301));
  SeededRandom reseeded;
  reseeded.seed(301);
  reseeded.next();
  reseeded.seed(300);
  EXPECT_EQ(reseeded.next(), firstDraws(300)[0]);
}

}  // namespace
}  // namespace qx
