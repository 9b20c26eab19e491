/*
 * Runs small bodies through runProgram inside the test process and compares the returned status
 * and the exact standard error text. The bodies return, throw or send a notice first, and each
 * goes through run(), which wraps the call in GoogleTest's capture of standard error.
 */
#include "data/run_program.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "data/run_error.h"

namespace qx {
namespace {

// What one run prints on standard error and the status it ends with.
struct Ended {
  int status;
  std::string err;
};

Ended run(const ProgramBody& body) {
  // A writable array, because argv holds char* and a string literal is const. The null after it
  // ends argv as in main, and the count of 1 leaves it out.
  char name[] = "TALLYGEN";
  char* argv[] = {name, nullptr};
  testing::internal::CaptureStderr();
  const int status = runProgram("TALLYGEN", 1, argv, body);
  // Fetching the text also ends the capture, so the next row can start its own.
  return {status, testing::internal::GetCapturedStderr()};
}

TEST(RunProgram, EachWayARunEndsHasItsLineAndStatus) {
  struct Case {
    const char* what;
    ProgramBody body;
    int status;
    const char* err;
  };
  const Case cases[] = {
      {"done", [](auto&, auto&) { return 0; }, 0, ""},
      {"a failure names its file",
       [](auto&, auto&) -> int { throw RunError::overflow("stock.dat", "price of A"); }, 65,
       "TALLYGEN: stock.dat: Overflow (price of A)\n"},
      {"a program fault says whose fault it is",
       [](auto&, auto&) -> int { programFault("Type mismatch"); }, 70,
       "TALLYGEN: internal error: Type mismatch (a fault in TALLYGEN itself, not in the game's "
       "files)\n"},
      {"anything else is the system's",
       [](auto&, auto&) -> int { throw std::runtime_error("out of memory"); }, 74,
       "TALLYGEN: out of memory\n"},
      {"notices come before the failure, once the body has ended",
       [](auto&, const NoticeSink& notice) -> int {
         notice("put back stock.dat");
         throw RunError::diskFull("news.dat");
       },
       74, "TALLYGEN: put back stock.dat\nTALLYGEN: news.dat: Disk full\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Ended e = run(c.body);
    EXPECT_EQ(e.status, c.status);
    EXPECT_EQ(e.err, c.err);
  }
}

}  // namespace
}  // namespace qx
