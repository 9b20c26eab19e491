#include "tests/test_support.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <stdexcept>

#include "game/run_error.h"

namespace qx {
namespace {

void tooManyPlayers() {
  throw tooMany("players", 301, 300, "qrvuser.dat");
}

// The check must fail for every way a failure can differ from the one expected.
TEST(ExpectRunError, FailsUnlessTheFailureIsTheOneExpected) {
  const auto e = test::expectRunError(tooManyPlayers, "Too many players", "qrvuser.dat",
                                      {.exitStatus = kExitDataError,
                                       .detail = "the file announces 301 players, at most 300 "
                                                 "are held",
                                       .detailHas = "301 players"});
  // Must be fatal: the next check dereferences e.
  ASSERT_TRUE(e.has_value());
  EXPECT_EQ(e->report("TALLYGEN"),
            "TALLYGEN: qrvuser.dat: Too many players (the file announces "
            "301 players, at most 300 are held)");

  // EXPECT_NONFATAL_FAILURE intercepts the failure raised inside it and passes only when there is
  // exactly one and its message holds the given text.
  EXPECT_NONFATAL_FAILURE(
      test::expectRunError(tooManyPlayers, "Input past end of file", "qrvuser.dat"),
      "failure \"Too many players\", expected \"Input past end of file\"");
  EXPECT_NONFATAL_FAILURE(test::expectRunError(tooManyPlayers, "Too many players", "stock.dat"),
                          "file \"qrvuser.dat\", expected \"stock.dat\"");
  EXPECT_NONFATAL_FAILURE(test::expectRunError(tooManyPlayers, "Too many players", "qrvuser.dat",
                                               {.exitStatus = kExitIoError}),
                          "exit status 65, expected 74");
  // detail is compared whole, so even a correct beginning is refused; detailHas is the one for
  // parts.
  EXPECT_NONFATAL_FAILURE(test::expectRunError(tooManyPlayers, "Too many players", "qrvuser.dat",
                                               {.detail = "the file announces 301 players"}),
                          "expected \"the file announces 301 players\"");
  EXPECT_NONFATAL_FAILURE(
      test::expectRunError(tooManyPlayers, "Too many players", "qrvuser.dat", {.detailHas = "302"}),
      "does not hold \"302\"");
  EXPECT_NONFATAL_FAILURE(test::expectRunError([] {}, "Overflow", "stock.dat"),
                          "but nothing failed");
  EXPECT_NONFATAL_FAILURE(
      test::expectRunError([] { throw std::out_of_range("row 16"); }, "Overflow", "stock.dat"),
      "got another exception: row 16");
  // An int is no std::exception, so this reaches the last handler, which has no what() to show.
  EXPECT_NONFATAL_FAILURE(test::expectRunError([] { throw 7; }, "Overflow", "stock.dat"),
                          "an exception of another kind");
}

}  // namespace
}  // namespace qx
